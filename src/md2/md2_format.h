// The MD2 model header and skin table as this program reads and rewrites them. All header fields
// are 32-bit little-endian values taken as unsigned; the skin table is skinCount fields of 64
// bytes at skinOffset, and it is the only region ever written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "model_file/skin_entry.h"

namespace pathmend::md2 {

inline constexpr std::string_view kMagic = "IDP2";
inline constexpr std::uint32_t kHeaderSize = 68; // the published header: the magic and 16 fields

// The first twelve header fields, in file order; each stays zero until it is read.
struct Md2Header {
    std::array<unsigned char, 4> magic{};
    std::uint32_t version = 0;
    std::uint32_t skinWidth = 0;
    std::uint32_t skinHeight = 0;
    std::uint32_t frameSize = 0;
    std::uint32_t skinCount = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t texCoordCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t glCommandCount = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t skinOffset = 0;
};

// The offsets of the model data sections (bytes 48 to 63), which locate what the skin table must
// never be written over.
struct SectionOffsets {
    std::uint32_t texCoords = 0;
    std::uint32_t triangles = 0;
    std::uint32_t frames = 0;
    std::uint32_t glCommands = 0;
};

// True when the magic field holds exactly "IDP2".
bool hasMd2Magic(const Md2Header& header);

// What a header's bytes say, and how far they are used.
struct HeaderReading {
    enum class End {
        wrongMagic, // only the magic was read; every other field is zero
        noSkins,    // read up to skinCount, which is zero; the fields after it are zero
        complete,   // every field read
    };
    End end = End::wrongMagic;
    Md2Header header;
    SectionOffsets sections;
};

// Parses the header from the file's first bytes. Bytes the file did not have (a model shorter
// than 68 bytes) read as zero; the reading stops after a wrong magic or a zero skin count, so
// nothing after that point is reported or used.
HeaderReading parseHeader(std::span<const unsigned char> bytes);

// The name held in a skin entry's 64 name bytes: the bytes before the first zero, or all 64.
std::string_view skinNameText(std::span<const unsigned char, kSkinEntrySize> entry);
// The same for the 64 bytes alone, where they lie in the table as read.
std::string_view skinNameText(std::span<const unsigned char, kSkinNameSize> name);

// A half-open byte range [begin, end) of the file, in 64-bit arithmetic.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool intersects(const ByteRange& other) const;
};

// Exactly the bytes a write-back of the skin table covers.
ByteRange skinTableRegion(const Md2Header& header);

// Why a skin table must not be written where the header puts it.
enum class TablePlacement {
    fine,
    overHeader,  // it would overwrite the header
    outOfReach,  // its 1-based position does not fit a signed 32-bit value
    overModel,   // it would overwrite texture coordinates, triangles, frames or GL commands
};

TablePlacement checkTablePlacement(const Md2Header& header, const SectionOffsets& sections);

// True when the whole skin table lies inside a file of `fileSize` bytes, so that the write-back
// only replaces bytes the file already has and never lengthens it.
bool tableLiesWithin(const Md2Header& header, std::uint64_t fileSize);

} // namespace pathmend::md2
