// The MD2 header parsed from its bytes, the skin table placement checks, names and magic.
#include "md2/md2_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(TablePlacement, TableMustEndInsideTheFile)
{
    struct Case {
        std::uint32_t offset;
        std::uint32_t count;
        std::uint64_t fileSize;
        bool inside;
    };
    const Case cases[] = {
        {68, 2, 196, true},              // ends on the file's last byte
        {68, 2, 195, false},             // one byte short
        {68, 2, 1000, true},             // data follows the table
        {1000, 1, 1000, false},          // starts at the end
        {2000, 1, 1000, false},          // wholly past the end
        {68, 100000000, 68, false},      // a 68-byte file that claims 10^8 skins
        {68, 0xFFFFFFFF, 0xFFFFFFFF, false}, // 64 x count taken in 64 bits, not wrapped
        {0x7FFFFFFE, 1, 0x7FFFFFFEULL + 64, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tableLiesWithin(headerWithTable(c.offset, c.count), c.fileSize), c.inside)
            << c.offset << " x" << c.count << " in " << c.fileSize;
    }
}

// A header whose 16 fields after the magic hold 0x10 + i in their low byte and 0xA0 + i in their
// high byte, so that each field and its byte order can be told apart; the skin count (field 4)
// can be set.
std::vector<unsigned char> headerBytes(std::string_view magic, std::uint32_t skinCount = 0x14)
{
    std::vector<unsigned char> bytes(magic.begin(), magic.end());
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t value = i == 4 ? skinCount : (0xA0U + i) << 24U | (0x10U + i);
        for (unsigned shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    return bytes;
}

std::uint32_t fieldValue(std::uint32_t i)
{
    return (0xA0U + i) << 24U | (0x10U + i);
}

std::vector<std::uint32_t> fieldsOf(const HeaderReading& r)
{
    const Md2Header& h = r.header;
    return {h.version, h.skinWidth, h.skinHeight, h.frameSize, h.skinCount, h.vertexCount,
            h.texCoordCount, h.triangleCount, h.glCommandCount, h.frameCount, h.skinOffset,
            r.sections.texCoords, r.sections.triangles, r.sections.frames, r.sections.glCommands};
}

TEST(ParseHeader, ReadsLittleEndianFieldsAndStopsWhereTheJobStops)
{
    using End = HeaderReading::End;
    const std::vector<unsigned char> full = headerBytes("IDP2");
    std::vector<std::uint32_t> all;
    for (std::uint32_t i = 0; i < 15; ++i) {
        all.push_back(fieldValue(i));
    }
    all[4] = 0x14;
    const auto firstFields = [&all](std::size_t count) {
        std::vector<std::uint32_t> fields(15, 0);
        std::copy_n(all.begin(), count, fields.begin());
        return fields;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        End end;
        std::vector<std::uint32_t> fields;
    };
    std::vector<std::uint32_t> cutAt47 = all;
    cutAt47[10] &= 0x00FFFFFFU; // the skin offset's high byte is past the end: zero
    cutAt47[11] = cutAt47[12] = cutAt47[13] = cutAt47[14] = 0;
    std::vector<std::uint32_t> cutAt22 = firstFields(5);
    cutAt22[4] = 0x14; // two of the skin count's bytes are there, and they hold all of it
    const Case cases[] = {
        {"whole header", full, End::complete, all},
        {"whole header and more", [&full] { auto b = full; b.resize(400, 0xEE); return b; }(), End::complete, all},
        {"empty", {}, End::wrongMagic, firstFields(0)},
        {"cut inside the magic", {'I', 'D', 'P'}, End::wrongMagic, firstFields(0)},
        {"lower-case magic, fields ignored", headerBytes("idp2"), End::wrongMagic, firstFields(0)},
        {"no skins, later fields ignored", headerBytes("IDP2", 0), End::noSkins, firstFields(4)},
        {"cut at 22", std::vector<unsigned char>(full.begin(), full.begin() + 22), End::complete, cutAt22},
        {"cut at 47", std::vector<unsigned char>(full.begin(), full.begin() + 47), End::complete, cutAt47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeaderReading reading = parseHeader(c.bytes);
        EXPECT_EQ(reading.end, c.end);
        EXPECT_EQ(fieldsOf(reading), c.fields);
    }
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

} // namespace
} // namespace pathmend::md2
