#include "md2/md2_format.h"

#include <gtest/gtest.h>

namespace pathmend::md2 {
namespace {

Md2Header headerWithTable(std::uint32_t offset, std::uint32_t count)
{
    Md2Header header;
    header.skinOffset = offset;
    header.skinCount = count;
    header.texCoordCount = 3;
    header.triangleCount = 1;
    header.frameCount = 2;
    header.frameSize = 52;
    header.glCommandCount = 11;
    return header;
}

// A model laid out as usual: header, skins (2 at 68), texture coordinates, triangles, frames,
// GL commands.
const SectionOffsets kSections{196, 208, 220, 324};

TEST(TablePlacement, RefusesTablesThatWouldDestroyTheModel)
{
    struct Case {
        std::uint32_t offset;
        std::uint32_t count;
        TablePlacement expected;
    };
    const Case cases[] = {
        {68, 2, TablePlacement::fine},
        {67, 2, TablePlacement::overHeader},
        {0, 1, TablePlacement::overHeader},
        {68, 3, TablePlacement::overModel},    // runs into the texture coordinates
        {200, 1, TablePlacement::overModel},   // starts inside them
        {300, 1, TablePlacement::overModel},   // inside the frames
        {368, 1, TablePlacement::fine},        // right after the GL commands (the end of the file)
        {100000, 5, TablePlacement::fine},     // far past the end, over nothing
        {0x7FFFFFFE, 1, TablePlacement::fine},
        {0x7FFFFFFF, 1, TablePlacement::outOfReach},
        {0xFFFFFFFF, 1, TablePlacement::outOfReach},
        {368, 0xFFFFFFFF, TablePlacement::fine}, // no wrap: 64 x count in 64 bits lies past all data
        {4, 0xFFFFFFFF, TablePlacement::overHeader},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkTablePlacement(headerWithTable(c.offset, c.count), kSections), c.expected)
            << c.offset << " x" << c.count;
    }
}

TEST(TablePlacement, SectionLengthsAreComputedIn64Bits)
{
    // 2^26 frames of 2^6 bytes would wrap to 0 in 32 bits and let the table through.
    Md2Header header = headerWithTable(1000, 1);
    header.frameCount = 1U << 26U;
    header.frameSize = 1U << 6U;
    EXPECT_EQ(checkTablePlacement(header, {0, 0, 500, 0}), TablePlacement::overModel);
    header.frameCount = 0; // an empty section covers nothing
    EXPECT_EQ(checkTablePlacement(header, {0, 0, 500, 0}), TablePlacement::fine);
}

TEST(SkinName, TextEndsAtTheFirstZeroOrAfterSixtyFourBytes)
{
    unsigned char field[65] = {};
    std::copy_n("abc\0garbage", 11, field);
    EXPECT_EQ(skinNameText(field), "abc");
    std::fill_n(field, 64, 'n');
    field[64] = 'X';
    EXPECT_EQ(skinNameText(field), std::string(64, 'n'));
}

TEST(Magic, ComparedByteForByte)
{
    Md2Header header;
    std::copy_n("IDP2", 4, header.magic.begin());
    EXPECT_TRUE(hasMd2Magic(header));
    std::copy_n("idp2", 4, header.magic.begin());
    EXPECT_FALSE(hasMd2Magic(header));
    std::copy_n("IDP\0", 4, header.magic.begin());
    EXPECT_FALSE(hasMd2Magic(header));
}

} // namespace
} // namespace pathmend::md2
