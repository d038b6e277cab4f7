// The zip records are read field by field from bytes; unpacking is zlib's raw inflate, which is
// well kept, packaged for both the Linux and the Windows build, and spares a hand-written
// inflater.
#include "archive/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <zlib.h>

namespace pathmend::archive {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::size_t kCentralSize = 46;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint32_t kZip64Mark = 0xFFFFFFFF;

std::string methodName(std::uint16_t method)
{
    switch (method) {
    case 9:
        return "Deflate64";
    case 12:
        return "BZIP2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstandard";
    case 95:
        return "XZ";
    default:
        return "method " + std::to_string(method);
    }
}

} // namespace

std::string parseZipEnd(std::span<const unsigned char> tail, std::uint64_t fileSize, ZipDirectoryPlace& place)
{
    if (tail.size() < kZipEndSize) {
        return "not a zip archive (no end of central directory record)";
    }
    // The last record whose comment reaches exactly to the end of the file.
    std::size_t at = tail.size() - kZipEndSize + 1;
    bool found = false;
    while (at-- > 0) {
        if (littleEndian32(tail, at) == kEndSignature && at + kZipEndSize + littleEndian16(tail, at + 20) == tail.size()) {
            found = true;
            break;
        }
    }
    if (!found) {
        return "not a zip archive (no end of central directory record)";
    }
    const std::span<const unsigned char> end = tail.subspan(at, kZipEndSize);
    const std::uint16_t disk = littleEndian16(end, 4);          // number of this disk
    const std::uint16_t directoryDisk = littleEndian16(end, 6); // disk where the directory starts
    const std::uint16_t entriesHere = littleEndian16(end, 8);   // entries on this disk
    const std::uint16_t entries = littleEndian16(end, 10);      // entries in all
    const std::uint32_t length = littleEndian32(end, 12);       // directory's length
    const std::uint32_t offset = littleEndian32(end, 16);       // directory's offset
    const bool zip64Locator = at >= kZip64LocatorSize && littleEndian32(tail, at - kZip64LocatorSize) == kZip64LocatorSignature;
    if (zip64Locator || entries == 0xFFFF || length == kZip64Mark || offset == kZip64Mark) {
        return "a zip64 archive, which is not supported";
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) {
        return "an archive split over several disks, which is not supported";
    }
    const std::uint64_t endOffset = fileSize - tail.size() + at;
    if (std::uint64_t{offset} + length > endOffset) {
        return "the central directory reaches past its end record";
    }
    place = {offset, length, entries};
    return {};
}

std::string parseZipDirectory(std::span<const unsigned char> directory, const ZipDirectoryPlace& place,
                              std::vector<ArchiveEntry>& entries)
{
    entries.clear();
    const auto refuse = [&entries](std::string reason) {
        entries.clear();
        return reason;
    };
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < place.entries; ++i) {
        const std::string label = "central directory record " + std::to_string(i + 1);
        if (directory.size() - at < kCentralSize || littleEndian32(directory, at) != kCentralSignature) {
            return refuse(label + " is broken");
        }
        const std::span<const unsigned char> record = directory.subspan(at, kCentralSize);
        const std::size_t nameLength = littleEndian16(record, 28);
        const std::size_t extraLength = littleEndian16(record, 30);
        const std::size_t commentLength = littleEndian16(record, 32);
        if (directory.size() - at - kCentralSize < nameLength + extraLength + commentLength) {
            return refuse(label + " is broken");
        }
        ArchiveEntry member;
        member.name.assign(reinterpret_cast<const char*>(directory.data() + at + kCentralSize), nameLength); // NOLINT
        member.encrypted = (littleEndian16(record, 8) & kEncryptedFlag) != 0; // general purpose flags
        member.method = littleEndian16(record, 10);                            // compression method
        member.crc = littleEndian32(record, 16);                               // CRC-32
        member.packedSize = littleEndian32(record, 20);                        // compressed size
        member.size = littleEndian32(record, 24);                              // uncompressed size
        member.offset = littleEndian32(record, 42);                            // local header offset
        at += kCentralSize + nameLength + extraLength + commentLength;
        if (member.packedSize == kZip64Mark || member.size == kZip64Mark || member.offset == kZip64Mark) {
            return refuse(label + " (" + member.name + ") uses zip64 sizes, which are not supported");
        }
        if (member.offset >= place.offset) {
            return refuse(label + " (" + member.name + ") starts past the central directory");
        }
        if (!member.name.empty() && member.name.back() == '/' && member.size == 0) {
            continue; // a directory's own record
        }
        const std::string problem = nameProblem(member.name);
        if (!problem.empty()) {
            std::string reason = label;
            reason.append(" (").append(member.name).append("): ").append(problem);
            return refuse(reason);
        }
        entries.push_back(std::move(member));
    }
    return {};
}

std::string zipMemberStart(std::span<const unsigned char> localHeader, const ArchiveEntry& entry,
                           std::uint64_t directoryOffset, std::uint64_t& dataOffset)
{
    if (entry.encrypted) {
        return "the member is encrypted, which is not supported";
    }
    if (entry.method != static_cast<std::uint16_t>(Packing::stored)
        && entry.method != static_cast<std::uint16_t>(Packing::deflated)) {
        return "the member is packed with " + methodName(entry.method) + ", which is not supported (only stored and deflated)";
    }
    if (entry.size > kZipLargestMember) {
        return "the member is larger than 256 MiB unpacked";
    }
    if (localHeader.size() < kZipLocalHeaderSize || littleEndian32(localHeader, 0) != kLocalSignature) {
        return "the member's local header is broken";
    }
    dataOffset = entry.offset + kZipLocalHeaderSize + littleEndian16(localHeader, 26) + littleEndian16(localHeader, 28);
    if (dataOffset + entry.packedSize > directoryOffset) {
        return "the member's bytes reach past the central directory";
    }
    return {};
}

std::string unpackZipMember(std::span<const unsigned char> packed, const ArchiveEntry& entry,
                            std::vector<unsigned char>& bytes)
{
    // Deflate makes at most about 1032 bytes of each packed byte: a size beyond that is a lie,
    // and refusing it before anything is allocated keeps memory bounded by the archive's size.
    constexpr std::uint64_t kMostInflation = 1032;
    const bool stored = entry.method == static_cast<std::uint16_t>(Packing::stored);
    if (stored ? packed.size() != entry.size : entry.size > (std::uint64_t{packed.size()} + 1) * kMostInflation) {
        return "the member's two sizes do not fit together";
    }
    bytes.assign(static_cast<std::size_t>(entry.size), 0);
    if (stored) {
        std::copy(packed.begin(), packed.end(), bytes.begin());
    } else {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            return "the unpacker could not be started";
        }
        // zlib's lengths are 32-bit; a member is at most kZipLargestMember bytes unpacked, and its
        // packed bytes are handed over in pieces.
        stream.next_out = bytes.data();
        stream.avail_out = static_cast<uInt>(bytes.size());
        std::size_t given = 0;
        int status = Z_OK;
        // One more byte of room than the member's size, so a stream longer than it says is seen.
        unsigned char beyond = 0;
        while (status == Z_OK) {
            if (stream.avail_in == 0 && given < packed.size()) {
                const std::size_t piece = std::min<std::size_t>(packed.size() - given, std::numeric_limits<uInt>::max());
                stream.next_in = const_cast<Bytef*>(packed.data() + given); // NOLINT: zlib's API is not const
                stream.avail_in = static_cast<uInt>(piece);
                given += piece;
            }
            if (stream.avail_out == 0 && stream.next_out != &beyond + 1) {
                stream.next_out = &beyond;
                stream.avail_out = 1;
            }
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR) {
                break; // no progress possible: input ended early, or no room is left
            }
        }
        const std::uint64_t produced = stream.total_out;
        inflateEnd(&stream);
        if (status != Z_STREAM_END || produced != entry.size) {
            return "the member's packed bytes are broken";
        }
    }
    const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), bytes.data(), bytes.size());
    if (crc != entry.crc) {
        return "the member's bytes do not match their CRC-32";
    }
    return {};
}

} // namespace pathmend::archive
