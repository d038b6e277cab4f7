#include "md2/md2_format.h"

#include <cstring>

namespace pathmend::md2 {

namespace {

constexpr std::uint32_t kTexCoordSize = 4;  // two 16-bit values
constexpr std::uint32_t kTriangleSize = 12; // six 16-bit indices
constexpr std::uint32_t kGlCommandSize = 4; // one 32-bit word
constexpr std::uint32_t kFirstUnreachableOffset = 0x7FFFFFFF;

ByteRange section(std::uint32_t offset, std::uint32_t count, std::uint32_t elementSize)
{
    return {offset, offset + static_cast<std::uint64_t>(count) * elementSize};
}

} // namespace

bool hasMd2Magic(const Md2Header& header)
{
    return std::memcmp(header.magic.data(), kMagic.data(), kMagic.size()) == 0;
}

std::string_view skinNameText(const unsigned char* field)
{
    const void* zero = std::memchr(field, 0, kSkinNameSize);
    const std::size_t length = zero == nullptr ? kSkinNameSize : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - field);
    return {reinterpret_cast<const char*>(field), length};
}

bool ByteRange::intersects(const ByteRange& other) const
{
    const bool bothNonEmpty = begin < end && other.begin < other.end;
    return bothNonEmpty && begin < other.end && other.begin < end;
}

ByteRange skinTableRegion(const Md2Header& header)
{
    return section(header.skinOffset, header.skinCount, kSkinNameSize);
}

TablePlacement checkTablePlacement(const Md2Header& header, const SectionOffsets& sections)
{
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

} // namespace pathmend::md2
