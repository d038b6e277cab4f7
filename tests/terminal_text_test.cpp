// Terminal-safe text as a table: bytes in, what a terminal is sent out, in either kind of locale.
#include "console/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pathmend {
namespace {

// A byte from 0x80 up that is not part of an accepted character is written as "M-" and then the
// notation of the byte less 0x80: 0x9B leaves 0x1B, so it shows as "M-^[", and 0xA0 leaves a
// space, so it shows as "M- ". Rejection goes byte by byte and reading resumes at the next one: in
// C3 C3 A9 the first byte becomes "M-C" and the other two still pass as a character.
TEST(TerminalSafe, Utf8LocaleShowsEveryByteOfNoWellFormedCharacterAsCatVDoes)
{
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    // Literals are split after some hex escapes because a following hex digit would be read into
    // the escape. The text with a NUL is given its length, as it would otherwise end at that NUL.
    const Case cases[] = {
        {"a lone C1 byte in a stored name", "AAAA\x9B" "1;1HZZZ", "AAAAM-^[1;1HZZZ"},
        {"stray continuation bytes", "\x80\xA0\xBF", "M-^@M- M-?"},
        {"two-byte, three-byte and four-byte characters pass", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"the highest character passes", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a character cut short by the end", "a\xE2\x82", "aM-bM-^B"},
        {"a character cut short by ASCII", "\xE2\x82z", "M-bM-^Bz"},
        {"a lead byte followed by another lead byte", "\xC3\xC3\xA9", "M-C\xC3\xA9"},
        {"overlong forms", "\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF",
         "M-@M-/M-AM-?M-`M-^@M-/M-pM-^@M-^@M-/"},
        {"an encoded surrogate", "\xED\xA0\x80", "M-mM- M-^@"},
        {"the last character below the surrogates passes", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "M-tM-^PM-^@M-^@"},
        {"bytes that never start a character", "\xF5\xF8\xFE\xFF", "M-uM-xM-~M-^?"},
        {"C1 controls in their UTF-8 form keep the caret rule", "\xC2\x80\xC2\x9B\xC2\x9F",
         "M-BM-^@M-BM-^[M-BM-^_"},
        {"the first character after the C1 controls passes", "\xC2\xA0", "\xC2\xA0"},
        {"C0 controls and DEL", std::string("\x00\x1B\x7F", 3), "^@^[^?"},
        {"a C1 control, a character, and a lead byte cut by the end", "\xC2\x80\xC2\xA0\xC2", "M-BM-^@\xC2\xA0M-B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalSafe(c.text, true), c.shown) << c.what;
    }
}

// Here 0x80 to 0x9F are the controls and bytes from 0xA0 up pass unchanged, so C2 9B keeps its C2
// and shows just 9B as "M-^[". Tab, LF and CR get no exemption: they become ^I, ^J and ^M.
TEST(TerminalSafe, EightBitLocaleShowsOnlyControlsInCaretNotation)
{
    // Every byte is a character of its own: nothing is taken as part of a UTF-8 sequence.
    const std::pair<std::string, std::string> cases[] = {
        {"AAAA\x9B" "1;1HZZZ", "AAAAM-^[1;1HZZZ"},
        {"\xC2\x9B\xC3\xA9\xED\xA0\x80\xFF", "\xC2M-^[\xC3\xA9\xED\xA0M-^@\xFF"},
        {std::string("\x00\x01\x09\x0A\x0D\x1F\x7F", 7), "^@^A^I^J^M^_^?"},
        {"\x80\x9F\xA0\xFF", "M-^@M-^_\xA0\xFF"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(terminalSafe(text, false), shown) << text;
    }
}

// A control's letter is its value plus 0x40, so 0x1F becomes "^_". The space, 0x20, is the first
// byte left as it is.
TEST(TerminalSafe, CodePageConsoleShowsOnlyC0ControlsInCaretNotation)
{
    // DEL and every byte from 128 up are drawn as the code page's letters.
    EXPECT_EQ(codePageConsoleSafe(std::string("\x00\x1F \x7F\x80\x8E\x9F\xFF", 8)), "^@^_ \x7F\x80\x8E\x9F\xFF");
}

} // namespace
} // namespace pathmend
