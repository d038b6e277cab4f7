// The pak directory's checks, each told by the entry it concerns (numbered from 1, with its
// name when the name is readable).
#include "archive/pak_directory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace pathmend::archive {

namespace {

std::string entryLabel(std::size_t index, const std::string& name)
{
    return "entry " + std::to_string(index + 1) + " (" + name + ")";
}

// The names every member makes a directory of ("models" and "models/tank" for
// "models/tank/tris.md2"), so that a name used for a file and a directory alike is found.
std::string clashingName(const std::vector<ArchiveEntry>& entries, std::size_t& first, std::size_t& second)
{
    // All names are gathered before any directory is looked up, so a clash is found whichever of
    // the two entries comes first. For a duplicate, `first` is the earlier entry and `second` the
    // later one.
    std::map<std::string, std::size_t> files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [known, added] = files.emplace(entries[i].name, i);
        if (!added) {
            first = known->second;
            second = i;
            return "has the same name as";
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        // Each slash ends one directory name above the member. If entry 1 is "models/a.md2" and
        // entry 3 is "models", the lookup of "models" finds entry 3, and the message reads "entry
        // 3 (models) is a file, but a directory for entry 1 (models/a.md2)".
        for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            const auto file = files.find(name.substr(0, slash));
            if (file != files.end()) {
                first = file->second;
                second = i;
                return "is a file, but a directory for";
            }
        }
    }
    return {};
}

} // namespace

std::string parsePakHeader(std::span<const unsigned char> header, std::uint64_t fileSize, PakDirectoryPlace& place)
{
    // The size is tested first, so the comparison and the two reads below stay inside the header.
    if (header.size() < kPakHeaderSize || std::memcmp(header.data(), "PACK", 4) != 0) {
        return "not a pak (it does not start with PACK)";
    }
    place.offset = littleEndian32(header, 4); // the directory's offset
    place.length = littleEndian32(header, 8); // the directory's length in bytes
    if (place.length % kPakEntrySize != 0) {
        return "the directory's length (" + std::to_string(place.length) + ") is not a multiple of 64";
    }
    // An empty directory takes up no bytes, so its offset may lie anywhere up to the end of the
    // file, even at 0.
    if (place.length > 0 && place.offset < kPakHeaderSize) {
        return "the directory overlaps the header";
    }
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFC0 and a length of 0x80 would
    // wrap to 0x40 and pass.
    if (std::uint64_t{place.offset} + place.length > fileSize) {
        return "the directory reaches past the end of the file";
    }
    return {};
}

std::string parsePakDirectory(std::span<const unsigned char> directory, const PakDirectoryPlace& place,
                              std::uint64_t fileSize, std::vector<ArchiveEntry>& entries)
{
    entries.clear();
    const std::size_t count = directory.size() / kPakEntrySize;
    entries.reserve(count);
    // Every refusal empties the list, so the caller gets either all the entries or none, never
    // those read before the faulty one.
    const auto refuse = [&entries](std::string reason) {
        entries.clear();
        return reason;
    };
    const std::uint64_t directoryEnd = std::uint64_t{place.offset} + place.length;
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const unsigned char> entry = directory.subspan(i * kPakEntrySize, kPakEntrySize);
        // The search stops at the end of the name field, so a name without a zero is refused
        // instead of running on into the offset and size behind it.
        const void* zero = std::memchr(entry.data(), 0, kPakNameSize);
        if (zero == nullptr) {
            return refuse("entry " + std::to_string(i + 1) + ": the name is not terminated within 56 bytes");
        }
        ArchiveEntry member;
        member.name.assign(reinterpret_cast<const char*>(entry.data()), // NOLINT: bytes as text
                           static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - entry.data()));
        member.offset = littleEndian32(entry, kPakNameSize);
        member.size = littleEndian32(entry, kPakNameSize + 4);
        // A pak stores its members uncompressed, so both sizes are the same.
        member.packedSize = member.size;
        const std::string problem = nameProblem(member.name);
        if (!problem.empty()) {
            return refuse(entryLabel(i, member.name) + ": " + problem);
        }
        const std::uint64_t end = member.offset + member.size;
        // This holds for empty members too, whereas the two overlap checks below skip them because
        // they cover no bytes.
        if (end > fileSize) {
            return refuse(entryLabel(i, member.name) + " reaches past the end of the file");
        }
        if (member.size > 0 && member.offset < kPakHeaderSize) {
            return refuse(entryLabel(i, member.name) + " overlaps the header");
        }
        // Two ranges overlap when each starts before the other ends. With a directory at 1000 to
        // 1128, a member ending at 1000 only touches it and passes; one that starts at 900 and
        // ends at 1001 is refused.
        if (member.size > 0 && place.length > 0 && member.offset < directoryEnd && place.offset < end) {
            return refuse(entryLabel(i, member.name) + " overlaps the directory");
        }
        entries.push_back(std::move(member));
    }
    // Members in the order of their bytes: each must end before the next one starts.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Empty members are left out, since one whose offset falls inside another member would be
    // reported as an overlap although it shares no byte.
    std::erase_if(order, [&entries](std::size_t i) { return entries[i].size == 0; });
    std::sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
        // Equal offsets are settled by the index, so the order, and with it the pair named in the
        // message, is the same on every run.
        return entries[a].offset != entries[b].offset ? entries[a].offset < entries[b].offset : a < b;
    });
    // Checking neighbours is enough: once each member ends by the start of the next, no earlier
    // one can reach further. A member of 100 bytes at 12 ends at 112, so a next one at 100 is
    // refused.
    for (std::size_t k = 1; k < order.size(); ++k) {
        const ArchiveEntry& before = entries[order[k - 1]];
        if (before.offset + before.size > entries[order[k]].offset) {
            // The pair is put back in directory order for the message, because sorting by offset
            // may have swapped it.
            const std::size_t first = std::min(order[k - 1], order[k]);
            const std::size_t second = std::max(order[k - 1], order[k]);
            return refuse(entryLabel(second, entries[second].name) + " overlaps " + entryLabel(first, entries[first].name));
        }
    }
    std::size_t first = 0;
    std::size_t second = 0;
    const std::string clash = clashingName(entries, first, second);
    if (!clash.empty()) {
        return refuse(entryLabel(first, entries[first].name) + " " + clash + " " + entryLabel(second, entries[second].name));
    }
    return {};
}

} // namespace pathmend::archive
