// The line editor as tables: a line and keys in, the line and the screen step out.
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "terminal/text_units.h"

namespace pathmend {
namespace {

// Keys written as text: "<Name>" for a named key, any other bytes as typed characters (one
// UTF-8 sequence per key in a UTF-8 locale).
std::vector<Key> keysOf(std::string_view typed, bool utf8)
{
    // The transparent std::less<> lets find take a string_view without building a string. Ctrl-A
    // is a character key with a control byte in it, unlike Ignored, so the editor itself has to
    // turn it down.
    static const std::map<std::string, Key, std::less<>> kNamed = {
        {"Enter", {KeyCode::enter, {}, 0}},       {"CtrlEnter", {KeyCode::ctrlEnter, {}, 0}},
        {"BS", {KeyCode::backspace, {}, 0}},      {"Tab", {KeyCode::tab, {}, 0}},
        {"Esc", {KeyCode::escape, {}, 0}},        {"Left", {KeyCode::left, {}, 0}},
        {"Right", {KeyCode::right, {}, 0}},       {"Up", {KeyCode::up, {}, 0}},
        {"Down", {KeyCode::down, {}, 0}},         {"Home", {KeyCode::home, {}, 0}},
        {"End", {KeyCode::end, {}, 0}},           {"Del", {KeyCode::deleteKey, {}, 0}},
        {"Ins", {KeyCode::insert, {}, 0}},        {"PgUp", {KeyCode::pageUp, {}, 0}},
        {"PgDn", {KeyCode::pageDown, {}, 0}},     {"F1", {KeyCode::function, {}, 1}},
        {"Ignored", {KeyCode::ignored, {}, 0}},   {"Ctrl-A", {KeyCode::character, "\x01", 0}},
    };
    std::vector<Key> keys;
    while (!typed.empty()) {
        // A '<' starts a name here, so it cannot be typed as a character. The name must be in the
        // table and closed by '>', because the result of find is used unchecked.
        if (typed[0] == '<') {
            const std::size_t close = typed.find('>');
            keys.push_back(kNamed.find(typed.substr(1, close - 1))->second);
            typed.remove_prefix(close + 1);
        } else {
            // A byte that begins no well-formed character has length 1, so the tables can type the
            // parts of a broken character as separate keys.
            const std::size_t length = characterLength(typed, 0, utf8);
            keys.push_back(Key{KeyCode::character, std::string(typed.substr(0, length)), 0});
            typed.remove_prefix(length);
        }
    }
    return keys;
}

// The cursor is where before and after meet, as a byte index. In a row the number after the two
// expected texts is the beeps and the next one the width, so "0, 4" means no beep on a screen four
// columns wide.
struct Case {
    std::string before; // text before the cursor, then after it
    std::string after;
    std::string keys;
    std::string expectBefore;
    std::string expectAfter;
    int beeps = 0;
    std::size_t width = 80;
};

void expectEdits(const std::vector<Case>& cases, bool utf8)
{
    for (const Case& c : cases) {
        LineEditor editor(utf8, LineState{c.before + c.after, c.before.size()});
        int beeps = 0;
        for (const Key& key : keysOf(c.keys, utf8)) {
            // Beeps are added up over all keys of the row: two Del on an empty line must give 2.
            beeps += editor.apply(key, c.width).beep ? 1 : 0;
        }
        const LineState& state = editor.state();
        const std::string label = "(" + c.before + "|" + c.after + ") + " + c.keys;
        // Cutting the text at the cursor checks the cursor as well: the right text with a wrong
        // cursor fails both comparisons.
        EXPECT_EQ(state.text.substr(0, state.cursor), c.expectBefore) << label;
        EXPECT_EQ(state.text.substr(state.cursor), c.expectAfter) << label;
        EXPECT_EQ(beeps, c.beeps) << label;
    }
}

TEST(LineEditor, InsertsDeletesAndMoves)
{
    // Del with nothing after the cursor beeps, while Backspace at the start and Left or Right at
    // an end are silent. Esc empties the text on both sides of the cursor.
    expectEdits({
                    {"", "", "abc", "abc", ""},
                    {"ab", "cd", "X", "abX", "cd"},
                    {"abcd", "", "<Left><Left>XY", "abXY", "cd"},
                    {"ab", "cd", "<Home>[", "[", "abcd"},
                    {"ab", "cd", "<End>]", "abcd]", ""},
                    {"ab", "cd", "<BS>", "a", "cd"},
                    {"", "ab", "<BS>", "", "ab"},
                    {"ab", "", "<BS><BS><BS>", "", ""},
                    {"a", "bc", "<Del>", "a", "c"},
                    {"", "ab", "<Del>", "", "b"},
                    {"ab", "", "<Del>", "ab", "", 1},
                    {"", "", "<Del><Del>", "", "", 2},
                    {"ab", "cd", "<Esc>", "", ""},
                    {"ab", "cd", "<Esc>xy", "xy", ""},
                    {"", "", "<Esc>", "", ""},
                    {"", "ab", "<Left>", "", "ab"},
                    {"ab", "", "<Right>", "ab", ""},
                    {"a", "b", "<Right><Left><Left>", "", "ab"},
                    // Bytes 128 to 255 are stored as typed.
                    {"", "", "\xE9\x85\xFF", "\xE9\x85\xFF", ""},
                },
                false);
}

TEST(LineEditor, TabFillsToTheNextStopCountedFromTheTextStart)
{
    // With n characters before the cursor a Tab adds 8 - (n mod 8) spaces: 5 after "abc", 1 after
    // seven characters, and a full 8 after eight, never none. Text after the cursor moves along
    // and does not count.
    expectEdits({
                    {"", "", "<Tab>", std::string(8, ' '), ""},
                    {"abc", "", "<Tab>", "abc     ", ""},
                    {"abcdefg", "", "<Tab>", "abcdefg ", ""},
                    {"abcdefgh", "", "<Tab>", "abcdefgh        ", ""},
                    {"ab", "cd", "<Tab>", "ab      ", "cd"},
                    // Two bytes are two characters in an 8-bit locale.
                    {"\xC3\xA9", "", "<Tab>", "\xC3\xA9      ", ""},
                },
                false);
}

TEST(LineEditor, EveryTabCountsTheCharactersBeforeItWhateverCameBetween)
{
    // Tabs among edits of every kind on a long line (the editor counts on from its last Tab
    // where it can): each Tab must insert 8 - (n mod 8) spaces, n counted afresh here.
    const std::string keys = "ab\xE4\xB8\xAD<Tab>xyz<Tab><Left><Left><Tab><BS><Tab><End>\xC3<Tab>\xA9<Home><Tab>"
                             "<Del><Right>q<Tab><End><BS><BS><Tab><Home>\xE4\xB8\xAD<End><Tab><Home><Del><End><Tab>"
                             "<Esc>w<Tab>";
    // The same bytes give other counts in each locale: before the first Tab there are 3 characters
    // in UTF-8 and 5 in 8-bit, so 5 or 3 spaces are due.
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "8-bit");
        LineEditor editor(utf8);
        std::string many;
        // The keys end with Esc, 'w' and Tab, so from the second round on the line starts as "w"
        // and seven spaces, not empty. A Tab count kept from before the Esc would show as a wrong
        // number of spaces.
        for (int i = 0; i < 40; ++i) {
            many += keys;
        }
        for (const Key& key : keysOf(many, utf8)) {
            // A copy, since apply changes the state and the expected text is built from what was
            // there before.
            const LineState before = editor.state();
            editor.apply(key, 80);
            if (key.code == KeyCode::tab) {
                const std::size_t n = countCharacters(before.text, 0, before.cursor, utf8);
                const std::string expected =
                    before.text.substr(0, before.cursor) + std::string(8 - n % 8, ' ') + before.text.substr(before.cursor);
                // Stops at the first wrong Tab, because the mistakes after it would follow from
                // that one.
                ASSERT_EQ(editor.state().text, expected);
            }
        }
    }
}

TEST(LineEditor, UpAndDownMoveByAWholeRowOnlyWhenThereIsOne)
{
    // A row is as many characters as the width, here 4: Up takes the cursor from 5 to 1 and from 4
    // to 0, but leaves it at 3. Down from 2 goes to 6 where the text has 6 characters or more, and
    // stays where it has 5. The last row uses the default width of 80 and moves to 160.
    expectEdits({
                    {"abcde", "fg", "<Up>", "a", "bcdefg", 0, 4},
                    {"abcd", "", "<Up>", "", "abcd", 0, 4},
                    {"abc", "defgh", "<Up>", "abc", "defgh", 0, 4},
                    {"ab", "cdefgh", "<Down>", "abcdef", "gh", 0, 4},
                    {"ab", "cdef", "<Down>", "abcdef", "", 0, 4},
                    {"ab", "cde", "<Down>", "ab", "cde", 0, 4},
                    {"", std::string(200, 'x'), "<Down><Down>", std::string(160, 'x'), std::string(40, 'x')},
                },
                false);
}

TEST(LineEditor, EndingKeysMoveToTheEndAndOtherKeysDoNothing)
{
    for (const char* ending : {"<Enter>", "<CtrlEnter>"}) {
        LineEditor editor(false, LineState{"abcd", 1});
        const EditStep step = editor.apply(keysOf(ending, false)[0], 80);
        EXPECT_TRUE(step.done) << ending;
        // The text stays whole although the key came at index 1; the cursor alone moves, to 4.
        EXPECT_EQ(editor.state(), (LineState{"abcd", 4})) << ending;
    }
    expectEdits({{"ab", "cd", "<Ins><PgUp><PgDn><F1><Ignored><Ctrl-A>", "ab", "cd"}}, false);
}

TEST(LineEditor, Utf8CharactersMoveAndDeleteAsOne)
{
    const std::string e = "\xC3\xA9";       // é
    const std::string euro = "\xE2\x82\xAC"; // €
    // Moves count characters, but the cursor is a byte index: Up at width 2 goes back from byte 6
    // to byte 2 over two characters. Typing CC before a lone 80 would leave the cursor at 1,
    // inside the new character, so it goes back to 0.
    expectEdits({
                    {"a" + e, "b", "<BS>", "a", "b"},
                    {"a", e + "b", "<Del>", "a", "b"},
                    {"a" + euro, "", "<Left>", "a", euro},
                    {"a", euro + "b", "<Right>", "a" + euro, "b"},
                    {"", "", e + "<Left>x", "x", e},
                    {e + e, "", "<Tab>", e + e + "      ", ""},
                    {e + e + e, "", "<Up>", e, e + e, 0, 2},
                    // A byte of no well-formed character is one character by itself.
                    {"a\xE2\x82", "", "<BS>", "a\xE2", ""},
                    {"\xFF", e, "<Right><BS>", "\xFF", ""},
                    // Stray bytes brought together become one character: the cursor never
                    // stays inside it.
                    {"", "\x80", "\xCC", "", "\xCC\x80"},
                    {"\xCC", "a\x80", "<Del>", "", "\xCC\x80"},
                    {"\xE3\x82", "", "\xB9<Left>", "", "\xE3\x82\xB9"},
                },
                true);
    // The joined character is redrawn from its start.
    LineEditor editor(true, LineState{"a\xE3\x82", 3});
    // The new byte goes in at 3, but E3 and 82 at 1 and 2 were drawn as bytes of their own, so a
    // redraw from 3 would leave them on the screen.
    EXPECT_EQ(editor.apply(Key{KeyCode::character, "\xB9", 0}, 80), (EditStep{.redrawFrom = 1}));
}

TEST(LineEditor, StepsNameWhatMustBeRedrawn)
{
    struct StepCase {
        LineState start;
        std::string key;
        EditStep step;
    };
    // redrawFrom is the first byte index whose content changes: Backspace at 2 removes index 1 and
    // gives 1, while Del at 2 gives 2. A move, or Esc on an empty line, changes no text and must
    // give the default step, not a redraw from 0.
    const StepCase cases[] = {
        {{"abcd", 2}, "X", {.redrawFrom = 2}},
        {{"abcd", 2}, "<Tab>", {.redrawFrom = 2}},
        {{"abcd", 2}, "<BS>", {.redrawFrom = 1}},
        {{"abcd", 2}, "<Del>", {.redrawFrom = 2}},
        {{"abcd", 2}, "<Esc>", {.redrawFrom = 0}},
        {{"abcd", 4}, "<Del>", {.redrawFrom = std::nullopt, .beep = true}},
        {{"abcd", 2}, "<Left>", {}},
        {{"", 0}, "<Esc>", {}},
        {{"abcd", 2}, "<Enter>", {.redrawFrom = std::nullopt, .done = true}},
    };
    for (const StepCase& c : cases) {
        LineEditor editor(false, c.start);
        // The whole step is compared, so a beep or a done that was not asked for fails too.
        EXPECT_EQ(editor.apply(keysOf(c.key, false)[0], 80), c.step) << c.start.text << " " << c.key;
    }
}

TEST(LineEditor, CombinedStepsRedrawFromTheLowestIndex)
{
    const EditStep none{};
    const EditStep beep{.redrawFrom = std::nullopt, .beep = true};
    const EditStep from5{.redrawFrom = 5};
    const EditStep from2{.redrawFrom = 2};
    const EditStep done{.redrawFrom = std::nullopt, .done = true};
    // A step without a redraw must not win as the lower index. An empty optional compares less
    // than any number, so a plain std::min would lose the redraw from 5. Both orders are tested,
    // and beep and done carry over from either step.
    EXPECT_EQ(combineSteps(none, none), none);
    EXPECT_EQ(combineSteps(from5, from2), from2);
    EXPECT_EQ(combineSteps(from2, from5), from2);
    EXPECT_EQ(combineSteps(none, from5), from5);
    EXPECT_EQ(combineSteps(from5, beep), (EditStep{.redrawFrom = 5, .beep = true}));
    EXPECT_EQ(combineSteps(from2, done), (EditStep{.redrawFrom = 2, .done = true}));
}

} // namespace
} // namespace pathmend
