// Skin names between the character sets: stored as given on POSIX; on Windows stored as the ANSI
// code page encodes them (the cases are written for code page 1252, the one a Western European
// system and Wine in an English or UTF-8 locale have), a character it cannot hold refused, and
// stored names read back in it.
#include "console/code_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace pathmend::code_pages {
namespace {

bool convertsFor1252()
{
    return platform::convertsNames() && platform::ansiCodePage() == 1252;
}

TEST(CodePages, TextBecomesStoredNamesAndBack)
{
    if (platform::convertsNames() && !convertsFor1252()) {
        GTEST_SKIP() << "the cases are written for ANSI code page 1252";
    }
    const struct {
        std::string utf8;
        std::string stored;     // on Windows (1252)
        std::string unstorable; // on Windows (1252)
    } cases[] = {
        {"models/a.pcx", "models/a.pcx", ""},
        {"skins/\xC3\xA9p\xC3\xA9" "e.pcx", "skins/\xE9p\xE9" "e.pcx", ""},
        {"\xE2\x82\xAC", "\x80", ""}, // the euro sign, which 1252 holds at 0x80
        {"a/\xE6\xA8\xA1.pcx", "", "\xE6\xA8\xA1"},
        {"\xC5\x81\xC3\xA9", "", "\xC5\x81"}, // the first that does not fit is named
        {"x\xFFy", "", "\xFF"},               // no UTF-8 at all
    };
    for (const auto& test : cases) {
        const StoredName name = storedNameFromUtf8(test.utf8);
        std::string scratch;
        if (!platform::convertsNames()) {
            // Bytes as given, whatever they are.
            EXPECT_EQ(name.bytes, test.utf8);
            EXPECT_EQ(name.unstorable, "");
            EXPECT_EQ(storedNameAsUtf8(test.utf8, scratch), test.utf8);
            continue;
        }
        EXPECT_EQ(name.bytes, test.stored) << test.utf8;
        EXPECT_EQ(name.unstorable, test.unstorable) << test.utf8;
        if (test.unstorable.empty()) {
            EXPECT_EQ(storedNameAsUtf8(name.bytes, scratch), test.utf8) << "read back as stored";
        }
    }
}

TEST(CodePages, AnUnstorableCharacterIsNamedByItsCodePoint)
{
    const std::string codePage = std::to_string(platform::ansiCodePage());
    EXPECT_EQ(unstorableText("\xE6\xA8\xA1", "?"),
              "\"?\" (U+6A21) cannot be stored in the ANSI code page (" + codePage + "), in which skin names are stored");
    EXPECT_EQ(unstorableText("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"),
              "\"\xF0\x9F\x98\x80\" (U+1F600) cannot be stored in the ANSI code page (" + codePage
                  + "), in which skin names are stored");
    EXPECT_EQ(unstorableText("\xFF\xFE", "\xFF\xFE"),
              "the bytes FF FE cannot be stored in the ANSI code page (" + codePage + "), in which skin names are stored");
}

TEST(CodePages, PipedLinesThatAreUtf8StayAsTheyAre)
{
    // Well-formed UTF-8 is never read in a code page; other lines only where names are converted.
    EXPECT_EQ(pipedLineAsUtf8("mods/\xC3\x89p\xC3\xA9" "es/a.md2"), "mods/\xC3\x89p\xC3\xA9" "es/a.md2");
    if (!platform::convertsNames()) {
        EXPECT_EQ(pipedLineAsUtf8("mods/\xC9p\xE9" "es"), "mods/\xC9p\xE9" "es");
    }
}

} // namespace
} // namespace pathmend::code_pages
