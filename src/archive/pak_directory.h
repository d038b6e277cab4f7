// The directory of a pak: the 4 bytes "PACK", then the directory's offset and length as
// little-endian 32-bit values; the directory is a run of 64-byte entries, each a 56-byte
// zero-padded name and the member's offset and length. A pak is refused whole, with the reason,
// when any entry could mislead a reader or a writer: a name that is not terminated or could leave
// the archive's own tree, two names for one path, a member that overlaps another, the header or
// the directory, or reaches past the end of the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_entry.h"

namespace pathmend::archive {

inline constexpr std::size_t kPakHeaderSize = 12;
inline constexpr std::size_t kPakEntrySize = 64;
inline constexpr std::size_t kPakNameSize = 56;

struct PakDirectoryPlace {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Reads the header (its first kPakHeaderSize bytes; fewer when the file is shorter) of a file of
// `fileSize` bytes. Empty when the directory's place is sound, otherwise why not.
std::string parsePakHeader(std::span<const unsigned char> header, std::uint64_t fileSize, PakDirectoryPlace& place);

// Reads the directory's bytes (all `place.length` of them) into `entries`, in directory order.
// Empty when every entry is sound, otherwise why the pak is refused (and `entries` is empty).
std::string parsePakDirectory(std::span<const unsigned char> directory, const PakDirectoryPlace& place,
                              std::uint64_t fileSize, std::vector<ArchiveEntry>& entries);

} // namespace pathmend::archive
