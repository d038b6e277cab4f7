// The MD2 header read from its bytes, and the checks that keep a skin table write-back off the
// header and the model data.
#include "md2/md2_format.h"

#include "answers/byte_scan.h"

namespace pathmend::md2 {

namespace {

// Header bytes are consumed strictly in file order by a small cursor, giving a header and the
// section offsets, and the remaining functions are pure calculations on those values. Each table
// or section becomes a half-open 64-bit range, so placement is decided by comparing ranges. A
// caller parses first and asks about placement only when the reading is complete, since after an
// early stop the later fields are merely zero.
constexpr std::uint32_t kTexCoordSize = 4;  // two 16-bit values
constexpr std::uint32_t kTriangleSize = 12; // six 16-bit indices
constexpr std::uint32_t kGlCommandSize = 4; // one 32-bit word
// The 1-based position is the offset plus one, so 0x7FFFFFFE is the last offset whose position
// still fits.
constexpr std::uint32_t kFirstUnreachableOffset = 0x7FFFFFFF;

ByteRange section(std::uint32_t offset, std::uint32_t count, std::uint32_t elementSize)
{
    // Widening comes before the multiply: 0x10000000 skins of 64 bytes would wrap to 0 in 32 bits.
    // Even the largest offset, count and size together stay below 2^64.
    return {offset, offset + static_cast<std::uint64_t>(count) * elementSize};
}

// The header's bytes, read from the start; a byte past the end of what the file had is zero.
class HeaderBytes {
public:
    explicit HeaderBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    unsigned char byte()
    {
        const unsigned char value = position_ < bytes_.size() ? bytes_[position_] : 0;
        ++position_;
        return value;
    }

    // A 32-bit little-endian value, built from single bytes.
    std::uint32_t field()
    {
        std::uint32_t value = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            // The cast keeps the shift unsigned; a byte of 0x80 or more shifted by 24 as an int
            // would reach the sign bit. Bytes 44 01 00 00 (hex) give 0x144.
            value |= static_cast<std::uint32_t>(byte()) << shift;
        }
        return value;
    }

private:
    std::span<const unsigned char> bytes_;
    std::size_t position_ = 0;
};

} // namespace

bool hasMd2Magic(const Md2Header& header)
{
    return std::memcmp(header.magic.data(), kMagic.data(), kMagic.size()) == 0;
}

HeaderReading parseHeader(std::span<const unsigned char> bytes)
{
    HeaderReading reading;
    Md2Header& header = reading.header;
    HeaderBytes in(bytes);
    for (unsigned char& magicByte : header.magic) {
        magicByte = in.byte();
    }
    if (!hasMd2Magic(header)) {
        reading.end = HeaderReading::End::wrongMagic;
        return reading;
    }
    // Each call moves the cursor four bytes, so these reads must follow the file's layout; one
    // dropped or swapped would misplace the values after it.
    header.version = in.field();      // bytes 4 to 7
    header.skinWidth = in.field();    // 8
    header.skinHeight = in.field();   // 12
    header.frameSize = in.field();    // 16
    header.skinCount = in.field();    // 20
    if (header.skinCount == 0) {
        reading.end = HeaderReading::End::noSkins;
        return reading;
    }
    header.vertexCount = in.field();     // 24
    header.texCoordCount = in.field();   // 28
    header.triangleCount = in.field();   // 32
    header.glCommandCount = in.field();  // 36
    header.frameCount = in.field();      // 40
    header.skinOffset = in.field();      // 44
    reading.sections.texCoords = in.field();  // 48
    reading.sections.triangles = in.field();  // 52
    reading.sections.frames = in.field();     // 56
    reading.sections.glCommands = in.field(); // 60
    // Bytes 64 to 67 (the end of the file, as the header gives it) are not used.
    reading.end = HeaderReading::End::complete;
    return reading;
}

std::string_view skinNameText(std::span<const unsigned char, kSkinEntrySize> entry)
{
    return skinNameText(entry.first<kSkinNameSize>());
}

std::string_view skinNameText(std::span<const unsigned char, kSkinNameSize> name)
{
    // A byte below 1 is a zero byte, so this finds the terminator. The returned view points into
    // the caller's bytes and lasts only as long as they do.
    const std::size_t length = byte_scan::firstByteBelow(name.data(), kSkinNameSize, 0, 1);
    return {reinterpret_cast<const char*>(name.data()), length};
}

bool ByteRange::intersects(const ByteRange& other) const
{
    // An empty section can't be damaged, yet [100, 100) would pass the overlap test below against
    // [68, 132).
    const bool bothNonEmpty = begin < end && other.begin < other.end;
    return bothNonEmpty && begin < other.end && other.begin < end;
}

ByteRange skinTableRegion(const Md2Header& header)
{
    return section(header.skinOffset, header.skinCount, kSkinNameSize);
}

TablePlacement checkTablePlacement(const Md2Header& header, const SectionOffsets& sections)
{
    // Offset 68, directly after the header, is the lowest accepted.
    if (header.skinOffset < kHeaderSize && header.skinCount > 0) {
        return TablePlacement::overHeader;
    }
    if (header.skinOffset >= kFirstUnreachableOffset) {
        return TablePlacement::outOfReach;
    }
    const ByteRange table = skinTableRegion(header);
    const ByteRange modelData[] = {
        section(sections.texCoords, header.texCoordCount, kTexCoordSize),
        section(sections.triangles, header.triangleCount, kTriangleSize),
        section(sections.frames, header.frameCount, header.frameSize),
        section(sections.glCommands, header.glCommandCount, kGlCommandSize),
    };
    for (const ByteRange& data : modelData) {
        if (table.intersects(data)) {
            return TablePlacement::overModel;
        }
    }
    return TablePlacement::fine;
}

bool tableLiesWithin(const Md2Header& header, std::uint64_t fileSize)
{
    // Ending exactly at the file's end is allowed: two skins at offset 68 end at 196, which fits a
    // file of 196 bytes but not one of 195.
    return skinTableRegion(header).end <= fileSize;
}

} // namespace pathmend::md2
