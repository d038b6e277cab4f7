/*
 * A name goes out through escapeName and comes back through unescapeName, and the tests hold the
 * two to be exact inverses while pinning the readable text in between. Chosen names come first,
 * then all 256 byte values in one string, then texts that unescapeName must refuse. The UTF-8
 * check and the hex form are tested apart from the pair.
 */
#include "batch/name_escape.h"

#include <gtest/gtest.h>

namespace pathmend::batch {
namespace {

TEST(NameEscape, EscapedFormsAndBack)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"models/a b.pcx", "models/a b.pcx"},
        {R"(C:\art\a.pcx)", R"(C:\\art\\a.pcx)"},
        {"a\tb\nc\rd", R"(a\tb\nc\rd)"},
        {std::string("\x00\x01\x1f\x7f", 4), R"(\x00\x01\x1f\x7f)"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        // bytes of no well-formed character: a Latin-1 e-acute, a cut sequence, an overlong
        // slash, a surrogate; and the C1 controls, which a terminal may act on
        {"caf\xe9", R"(caf\xe9)"},
        {"\xe2\x82", R"(\xe2\x82)"},
        {"\xc0\xaf", R"(\xc0\xaf)"},
        {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"\xc2\x9b" "2J", R"(\xc2\x9b2J)"},
        {R"(\x41)", R"(\\x41)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeName(c.bytes), c.text);
        EXPECT_EQ(unescapeName(c.text), c.bytes) << c.text;
    }
}

TEST(NameEscape, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
        // The 'a' is a hex digit, so unescaping \x00a must stop after two digits; it also parts
        // the high bytes, which can then form no UTF-8 character.
        all += 'a';
    }
    const std::string text = escapeName(all);
    EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos);
    EXPECT_EQ(unescapeName(text), all);
}

TEST(NameEscape, TextsNoEscapeMakes)
{
    for (const std::string text : {R"(a\)", R"(\q)", R"(\x4)", R"(\xzz)", R"(\x)"}) {
        // A refusal is nullopt and not an empty string, which is the valid result for an empty
        // text.
        EXPECT_EQ(unescapeName(text), std::nullopt) << text;
    }
}

TEST(NameEscape, WellFormedUtf8AndHex)
{
    EXPECT_TRUE(isWellFormedUtf8("a\xc3\xa9\t"));
    EXPECT_FALSE(isWellFormedUtf8("a\xe9"));
    EXPECT_EQ(hexBytes(std::string("\x00\xffZ", 3)), "00ff5a");
}

} // namespace
} // namespace pathmend::batch
