// One file held in an archive as its directory describes it, and the checks every archive's names
// pass before anything is read or written through them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pathmend::archive {

// How a member's bytes are stored.
enum class Packing : std::uint16_t {
    stored = 0,
    deflated = 8,
};

struct ArchiveEntry {
    std::string name;          // the path inside the archive, components separated by '/'
    std::uint64_t offset = 0;  // pak: where its bytes start; zip: where its local header starts
    std::uint64_t size = 0;    // its length as a file
    std::uint64_t packedSize = 0; // its length in the archive (a pak's members are stored as they are)
    std::uint16_t method = 0;  // the zip compression method (0 stored, 8 deflated); 0 in a pak
    std::uint32_t crc = 0;     // the zip CRC-32 of the unpacked bytes
    bool encrypted = false;
};

// Why a member's name cannot stand for a path inside the archive, or empty when it can: an empty
// name, an absolute one (a leading separator or a drive letter), or one with an empty, "." or
// ".." component. Both '/' and '\' count as separators, as engines on either platform read them.
std::string nameProblem(std::string_view name);

// A little-endian value from the bytes at `offset` of `bytes`, which must hold them.
std::uint16_t littleEndian16(std::span<const unsigned char> bytes, std::size_t offset);
std::uint32_t littleEndian32(std::span<const unsigned char> bytes, std::size_t offset);

} // namespace pathmend::archive
