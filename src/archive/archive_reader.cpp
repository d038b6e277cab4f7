// Reading an archive's directory: a pak's header then its directory; a zip's end record from the
// file's tail, then its central directory.
#include "archive/archive_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "archive/pak_directory.h"
#include "archive/zip_directory.h"

namespace pathmend::archive {

namespace {

// Turns an archive's bytes into a checked directory and unpacks single zip members.
// readArchiveDirectory picks readPak or readZip by the first bytes; both fetch ranges through
// ArchiveBytes and leave the checking to the format's parser. readZipMember needs a directory
// filled that way, because its offset is the limit a member's data may not cross. An empty string
// means go on, any other is the reason to stop.
constexpr std::string_view kCannotRead = "the archive could not be read";

std::string readPak(ArchiveBytes& bytes, ArchiveDirectory& directory)
{
    std::array<unsigned char, kPakHeaderSize> header{};
    PakDirectoryPlace place;
    // A failed read becomes an empty span, so the parser words the refusal.
    std::string problem = parsePakHeader(bytes.readAt(0, header) ? std::span<const unsigned char>(header)
                                                                 : std::span<const unsigned char>{},
                                         bytes.size(), place);
    if (!problem.empty()) {
        return problem;
    }
    std::vector<unsigned char> table(place.length);
    if (!bytes.readAt(place.offset, table)) {
        return std::string(kCannotRead);
    }
    // Set before the entries are parsed, so a refused pak still leaves kind and offset filled:
    // only the returned string tells success.
    directory.kind = ArchiveKind::pak;
    directory.directoryOffset = place.offset;
    return parsePakDirectory(table, place, bytes.size(), directory.entries);
}

std::string readZip(ArchiveBytes& bytes, ArchiveDirectory& directory)
{
    // The minimum keeps the subtraction below from wrapping: a 1000-byte file gives a tail of 1000
    // read from offset 0.
    const std::uint64_t tailSize = std::min<std::uint64_t>(bytes.size(), kZipLongestEnd);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (!bytes.readAt(bytes.size() - tailSize, tail)) {
        return std::string(kCannotRead);
    }
    ZipDirectoryPlace place;
    std::string problem = parseZipEnd(tail, bytes.size(), place);
    if (!problem.empty()) {
        return problem;
    }
    // parseZipEnd has checked that the directory ends before its end record, so this allocation
    // stays below the file's size.
    std::vector<unsigned char> table(static_cast<std::size_t>(place.length));
    if (!bytes.readAt(place.offset, table)) {
        return std::string(kCannotRead);
    }
    directory.kind = ArchiveKind::zip;
    directory.directoryOffset = place.offset;
    return parseZipDirectory(table, place, directory.entries);
}

} // namespace

bool hasArchiveSuffix(std::string_view name)
{
    // Every suffix is a dot and three characters: the name's last four, lower-cased once, are
    // compared with each (the walk asks this of every file it meets).
    constexpr std::size_t kSuffixSize = 4;
    // The size test comes first, or the index would wrap for a shorter name.
    if (name.size() < kSuffixSize || name[name.size() - kSuffixSize] != '.') {
        return false;
    }
    std::array<char, kSuffixSize> end{};
    std::transform(name.end() - kSuffixSize, name.end(), end.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string_view folded(end.data(), end.size());
    return folded == ".pak" || folded == ".pk3" || folded == ".pk4" || folded == ".pkz" || folded == ".zip";
}

bool MemoryArchiveBytes::readAt(std::uint64_t offset, std::span<unsigned char> destination)
{
    // Subtracting avoids an overflowing sum: with 10 bytes held, 3 from offset 8 fail because only
    // 2 remain.
    if (offset > bytes_.size() || destination.size() > bytes_.size() - offset) {
        return false;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), destination.size(), destination.begin());
    return true;
}

std::string readArchiveDirectory(ArchiveBytes& bytes, ArchiveDirectory& directory)
{
    directory = {};
    std::array<unsigned char, 4> magic{};
    if (!bytes.readAt(0, magic)) {
        return "not an archive (too short)";
    }
    if (std::memcmp(magic.data(), "PACK", 4) == 0) {
        return readPak(bytes, directory);
    }
    if (magic[0] == 'P' && magic[1] == 'K') {
        return readZip(bytes, directory);
    }
    return "not an archive (it starts with neither PACK nor a zip record)";
}

std::string readZipMember(ArchiveBytes& bytes, const ArchiveDirectory& directory, const ArchiveEntry& entry,
                          std::vector<unsigned char>& unpacked)
{
    std::array<unsigned char, kZipLocalHeaderSize> local{};
    const bool headerRead = bytes.readAt(entry.offset, local);
    std::uint64_t dataOffset = 0;
    // zipMemberStart looks at encryption, method and size before the header, so those reasons win
    // even when the header could not be read.
    std::string problem = zipMemberStart(headerRead ? std::span<const unsigned char>(local) : std::span<const unsigned char>{},
                                         entry, directory.directoryOffset, dataOffset);
    if (!problem.empty()) {
        return problem;
    }
    // By now the packed bytes are known to end by the directory's offset, which bounds this
    // allocation.
    std::vector<unsigned char> packed(static_cast<std::size_t>(entry.packedSize));
    if (!bytes.readAt(dataOffset, packed)) {
        return std::string(kCannotRead);
    }
    // A failure here can leave partial bytes in unpacked.
    return unpackZipMember(packed, entry, unpacked);
}

} // namespace pathmend::archive
