// The central directory of a zip-based archive (.pk3, .pkz, .zip): the end record found at the
// file's end, then one record per member. Only what a game reads is accepted: one disk, no
// 64-bit extensions; members stored or deflated, not encrypted (a member that is either is
// listed, and refused with the reason when its bytes are asked for). Zip archives are only ever
// read here: an in-place change would need the checksums and the compression redone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_entry.h"

namespace pathmend::archive {

inline constexpr std::size_t kZipEndSize = 22;
// The end record with the longest comment it can hold.
inline constexpr std::size_t kZipLongestEnd = kZipEndSize + 0xFFFF;
inline constexpr std::size_t kZipLocalHeaderSize = 30;
// Members unpack into memory; past this size one is refused rather than allocated.
inline constexpr std::uint64_t kZipLargestMember = std::uint64_t{256} * 1024 * 1024;

struct ZipDirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t entries = 0;
};

// Finds the end record in `tail`, the last bytes of a file of `fileSize` bytes (at most
// kZipLongestEnd of them). Empty when the central directory's place is sound, otherwise why not.
std::string parseZipEnd(std::span<const unsigned char> tail, std::uint64_t fileSize, ZipDirectoryPlace& place);

// Reads the central directory's bytes into `entries` (directories left out: a member's path
// implies them). Empty when every record is sound, otherwise why the archive is refused.
std::string parseZipDirectory(std::span<const unsigned char> directory, const ZipDirectoryPlace& place,
                              std::vector<ArchiveEntry>& entries);

// Where a member's packed bytes start, from the first kZipLocalHeaderSize bytes of its local
// header. Empty when the member can be unpacked, otherwise why not (an encrypted member, another
// method, a broken header, bytes past the central directory).
std::string zipMemberStart(std::span<const unsigned char> localHeader, const ArchiveEntry& entry,
                           std::uint64_t directoryOffset, std::uint64_t& dataOffset);

// Unpacks a member's `packed` bytes (entry.packedSize of them) into `bytes` (entry.size of them)
// and checks them against the CRC-32 of the directory. Empty on success, otherwise why not.
std::string unpackZipMember(std::span<const unsigned char> packed, const ArchiveEntry& entry,
                            std::vector<unsigned char>& bytes);

} // namespace pathmend::archive
