// The redraw as tables: a line before and after a step in, the drawing out, compared as the exact
// bytes a terminal that reads control sequences is sent.
#include "terminal/line_render.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/text_units.h"

namespace pathmend {
namespace {

// A fixed width function keeps the expected bytes independent of the locale and the C library of
// the machine that runs the tests.
int wideHanzi(std::string_view character)
{
    return character == "\xE4\xB8\xAD" ? 2 : 1; // 中 takes two columns
}

// promptWidth is the number of columns before index 0, so it shifts the place where the text
// wraps. Fields not set here keep their defaults, and tests for file output or a code page change
// them afterwards.
ScreenShape terminalShape(std::size_t width, std::size_t promptWidth, bool utf8 = false)
{
    ScreenShape shape;
    shape.width = width;
    shape.promptWidth = promptWidth;
    shape.utf8 = utf8;
    shape.columnsOf = wideHanzi;
    return shape;
}

// The step is written by hand and must fit the two lines: redrawFrom is an index up to which
// before and after are the same.
struct Case {
    const char* what;
    LineState before;
    LineState after;
    EditStep step;
    std::string bytes;
};

void expectRendered(const std::vector<Case>& cases, const ScreenShape& shape)
{
    for (const Case& c : cases) {
        EXPECT_EQ(controlSequences(renderStep(c.before, c.after, c.step, shape)), c.bytes) << c.what;
    }
}

TEST(LineRender, StartShowsTheCursorAndTakesUpAPendingWrap)
{
    // A prompt of 14 columns in a width of 80 leaves room, so showing the cursor is enough.
    EXPECT_EQ(controlSequences(renderStart({}, terminalShape(80, 14))), "\x1B[?25h");
    // A prompt that fills its row exactly: the cursor goes to the row below.
    EXPECT_EQ(controlSequences(renderStart({}, terminalShape(14, 14))), "\x1B[?25h\r\n");
    // A file has no cursor to show or to place, so nothing at all is written.
    ScreenShape file = terminalShape(80, 14);
    file.terminal = false;
    EXPECT_TRUE(renderStart({}, file).empty());
}

TEST(LineRender, EditsWithinOneRow)
{
    // A redraw goes to the changed index, writes the rest of the line, covers leftover columns
    // with blanks and goes back to the cursor. For "abcd" to "abd" that is one left, "d", one
    // blank, two left. In the combined step three columns become two, so one blank follows the X.
    expectRendered({
                       {"typed at the end", {"ab", 2}, {"abc", 3}, {.redrawFrom = 2}, "c"},
                       {"inserted in the middle", {"abd", 2}, {"abcd", 3}, {.redrawFrom = 2}, "cd\x1B[1D"},
                       {"backspace in the middle", {"abcd", 3}, {"abd", 2}, {.redrawFrom = 2}, "\x1B[1Dd \x1B[2D"},
                       {"delete at the cursor", {"abcd", 1}, {"acd", 1}, {.redrawFrom = 1}, "cd \x1B[3D"},
                       {"delete at the end", {"ab", 2}, {"ab", 2}, {.redrawFrom = std::nullopt, .beep = true}, "\a"},
                       {"esc blanks the old text", {"abc", 1}, {"", 0}, {.redrawFrom = 0}, "\x1B[1D   \x1B[3D"},
                       {"home", {"abc", 3}, {"abc", 0}, {}, "\x1B[3D"},
                       {"end", {"abc", 0}, {"abc", 3}, {}, "\x1B[3C"},
                       {"enter from the middle", {"abc", 1}, {"abc", 3}, {.redrawFrom = std::nullopt, .done = true}, "\x1B[2C"},
                       {"backspace, backspace, X as one redraw", {"abc", 3}, {"aX", 2}, {.redrawFrom = 1},
                        "\x1B[2DX \x1B[1D"},
                   },
                   terminalShape(80, 14));
    // Moves within the row are by a count, never CR: right even where the text really starts
    // after a prompt the renderer was not told of.
    expectRendered({{"home", {"abc", 3}, {"abc", 0}, {}, "\x1B[3D"}}, terminalShape(80, 0));
}

// Row and column come from prompt width plus text columns, divided by the terminal width.
// Backspace from "ab" goes from offset 10 (second row, column 0) to 9, so one up and nine right.
// The blank then fills the last column and leaves a wrap pending; one left and one right end that
// and land on column 9 again.
TEST(LineRender, WrappedText)
{
    // Width 10, prompt of 8 columns: index 0 is in column 9 of the first row, index 2 in column 1
    // of the second.
    expectRendered({
                       {"a byte filling the last column leaves the cursor on the next row",
                        {"a", 1}, {"ab", 2}, {.redrawFrom = 1}, "b\r\n"},
                       {"the next byte goes on there", {"ab", 2}, {"abc", 3}, {.redrawFrom = 2}, "c"},
                       {"insert on the first row redraws into the second",
                        {"abcdef", 1}, {"aXbcdef", 2}, {.redrawFrom = 1}, "Xbcdef\x1B[5D"},
                       {"backspace at the start of the second row",
                        {"abc", 3}, {"ab", 2}, {.redrawFrom = 2}, "\x1B[1D \x1B[1D"},
                       {"backspace back into the first row",
                        {"ab", 2}, {"a", 1}, {.redrawFrom = 1}, "\x1B[1A\x1B[9C \x1B[1D\x1B[1C"},
                       {"esc over two rows", {"abcd", 4}, {"", 0}, {.redrawFrom = 0}, "\x1B[1A\x1B[6C    \x1B[1A\x1B[6C"},
                       {"end onto the next row", {"abcdefghijklm", 0}, {"abcdefghijklm", 13}, {}, "\r\n\n\x1B[1C"},
                   },
                   terminalShape(10, 8));
    // Moving down uses CR LF, because a line feed scrolls on the bottom row where a cursor-down
    // sequence would stop. CR loses the column, so two right follow; moving up keeps the column
    // and needs nothing more.
    expectRendered({
                       {"up a row", {"abcdefghijklmno", 12}, {"abcdefghijklmno", 2}, {}, "\x1B[1A"},
                       {"down a row", {"abcdefghijklmno", 2}, {"abcdefghijklmno", 12}, {}, "\r\n\x1B[2C"},
                   },
                   terminalShape(10, 0));
}

TEST(LineRender, EchoIsSafeAndTakesItsShownWidth)
{
    // A C1 byte could act as a control if sent raw, so 0x85 is written as "M-^E". Moves must then
    // count the four columns shown, not the one byte stored.
    expectRendered({
                       {"C1 byte in an 8-bit locale", {"", 0}, {"\x85", 1}, {.redrawFrom = 0}, "M-^E"},
                       {"left over it", {"\x85", 1}, {"\x85", 0}, {}, "\x1B[4D"},
                       {"bytes 160 to 255 unchanged", {"", 0}, {"\xE9", 1}, {.redrawFrom = 0}, "\xE9"},
                   },
                   terminalShape(80, 14));
    // C2 85 is well formed but encodes a C1 control, so it is shown byte by byte, as are bytes
    // that form no character. The "1" after 9B is a literal of its own because it would otherwise
    // extend the hex escape. A wide character takes three bytes and two columns, so Left over it
    // moves two.
    expectRendered({
                       {"UTF-8 character", {"", 0}, {"\xC3\xA9", 2}, {.redrawFrom = 0}, "\xC3\xA9"},
                       {"left over it", {"\xC3\xA9", 2}, {"\xC3\xA9", 0}, {}, "\x1B[1D"},
                       {"C1 in its UTF-8 form", {"", 0}, {"\xC2\x85", 2}, {.redrawFrom = 0}, "M-BM-^E"},
                       {"byte of no character", {"", 0}, {"\xFF", 1}, {.redrawFrom = 0}, "M-^?"},
                       {"lone C1 byte", {"AAAA", 4}, {"AAAA\x9B" "1", 6}, {.redrawFrom = 4}, "M-^[1"},
                       {"encoded surrogate, a character per byte", {"", 0}, {"\xED\xA0\x80", 3}, {.redrawFrom = 0},
                        "M-mM- M-^@"},
                       {"overlong form", {"", 0}, {"\xC0\xAF", 2}, {.redrawFrom = 0}, "M-@M-/"},
                       {"left over a byte shown in four columns", {"\x9B", 1}, {"\x9B", 0}, {}, "\x1B[4D"},
                       {"wide character", {"", 0}, {"\xE4\xB8\xAD", 3}, {.redrawFrom = 0}, "\xE4\xB8\xAD"},
                       {"left over it", {"\xE4\xB8\xAD", 3}, {"\xE4\xB8\xAD", 0}, {}, "\x1B[2D"},
                   },
                   terminalShape(80, 14, true));
    // One column is left on the row and the character needs two. The blank fills that column, so
    // the column is really written and the character starts at the beginning of the next row.
    expectRendered({
                       {"wide character at the last column moves to the next row",
                        {"", 0}, {"\xE4\xB8\xAD", 3}, {.redrawFrom = 0}, " \xE4\xB8\xAD"},
                   },
                   terminalShape(10, 9, true));
    ScreenShape codePage = terminalShape(80, 14);
    // In a code page, bytes 128 to 159 are letters of one column, so here they are sent as they
    // are, and Left over one moves a single column. Control bytes below 32 keep their caret form.
    codePage.codePage = true;
    expectRendered({
                       {"letters 128 to 159 of the code page", {"", 0}, {"M\x81ller_\x82", 8}, {.redrawFrom = 0},
                        "M\x81ller_\x82"},
                       {"left over one", {"M\x81", 2}, {"M\x81", 1}, {}, "\x1B[1D"},
                       {"DEL and 255 as they are", {"", 0}, {"\x7F\xFF", 2}, {.redrawFrom = 0}, "\x7F\xFF"},
                       {"a C0 control still in caret notation", {"", 0}, {"\x1B", 1}, {.redrawFrom = 0}, "^["},
                   },
                   codePage);
}

TEST(LineRender, WholeRedrawStartsInTheFirstColumnWithThePrompt)
{
    // Shows the cursor, returns to the first column and clears from there to the end of the
    // screen. Without the CR before the clearing, whatever stands left of the cursor on that row
    // would remain.
    const std::string start = "\x1B[?25h\r\x1B[J";
    struct WholeCase {
        const char* what;
        ScreenShape shape;
        LineState line;
        std::string bytes;
    };
    // At width 5, three prompt columns and seven characters fill two rows exactly, so the cursor
    // waits in the last column of the second. Going to index 0 (first row, column 3) is then one
    // up and one left; staying at the end takes CR LF to reach the third row.
    const WholeCase cases[] = {
        {"empty line", terminalShape(80, 3), {"", 0}, start + "P> "},
        {"cursor in the middle", terminalShape(80, 3), {"abcd", 1}, start + "P> abcd\x1B[3D"},
        {"shown forms of controls and stray bytes", terminalShape(80, 3, true), {"\x01\xFF", 2},
         start + "P> ^AM-^?"},
        {"a line that wraps, cursor on the first row", terminalShape(5, 3), {"abcdefg", 0},
         start + "P> abcdefg\x1B[1A\x1B[1D"},
        {"a line that fills its last row, cursor at the end", terminalShape(5, 3), {"abcdefg", 7},
         start + "P> abcdefg\r\n"},
        {"a prompt that fills its row", terminalShape(3, 3), {"ab", 0}, start + "P> ab\x1B[2D"},
    };
    for (const WholeCase& c : cases) {
        EXPECT_EQ(controlSequences(renderWhole("P> ", c.line, c.shape)), c.bytes) << c.what;
    }
    ScreenShape file = terminalShape(80, 3);
    file.terminal = false;
    // A whole redraw to a file writes nothing, not even the prompt.
    EXPECT_TRUE(renderWhole("P> ", {"abc", 1}, file).empty());
}

TEST(LineRender, FileOutputGetsTheEchoWithoutCursorPlacement)
{
    ScreenShape file = terminalShape(80, 14, true);
    file.terminal = false;
    // Without cursor moves, what remains is the text from redrawFrom on and the blanks for columns
    // no longer used. "éx" is three bytes but two columns, so after "x" one blank follows, not
    // two. Control bytes go out raw here, not in their shown form.
    expectRendered({
                       {"inserted in the middle", {"abd", 2}, {"abcd", 3}, {.redrawFrom = 2}, "cd"},
                       {"backspace in the middle", {"abcd", 3}, {"abd", 2}, {.redrawFrom = 2}, "d "},
                       {"esc", {"abc", 1}, {"", 0}, {.redrawFrom = 0}, "   "},
                       {"raw bytes, one column per character", {"\xC3\xA9x", 2}, {"x", 0}, {.redrawFrom = 0}, "x "},
                       {"control bytes unchanged", {"", 0}, {"\x85", 1}, {.redrawFrom = 0}, "\x85"},
                       {"no beep in the file", {"ab", 2}, {"ab", 2}, {.redrawFrom = std::nullopt, .beep = true}, ""},
                   },
                   file);
}

TEST(LineRender, TheOffsetIndexAgreesWithAWalkFromTheStartThroughEveryEdit)
{
    // A line far longer than the index's checkpoint stride, of ASCII, controls and two-column
    // characters on a narrow terminal (so wide characters are pushed to the next row), edited at
    // its end, in its middle and at its start; each change is reported as the editor reports it.
    const std::string piece = "ab\x01\xE4\xB8\xAD" "cd\xE4\xB8\xAD\xE4\xB8\xADxyz ";
    std::string text;
    // The piece is 18 bytes long, so the line starts with 1440.
    for (int i = 0; i < 80; ++i) {
        text += piece;
    }
    // The returned index may lie inside a character: the erase at 300 begins on the second byte of
    // a wide character that starts at 299.
    struct Edit {
        const char* what;
        std::function<std::size_t(std::string&)> apply; // changes the text, returns where
    };
    const Edit edits[] = {
        {"appended", [&piece](std::string& t) { t += piece; return t.size() - piece.size(); }},
        {"inserted in the middle", [](std::string& t) { t.insert(500, "\xE4\xB8\xADq"); return std::size_t{500}; }},
        {"erased in the middle", [](std::string& t) { t.erase(300, 400); return std::size_t{300}; }},
        {"inserted at the start", [](std::string& t) { t.insert(0, "w"); return std::size_t{0}; }},
        {"cut short", [](std::string& t) { t.resize(20); return std::size_t{20}; }},
        {"grown again", [&piece](std::string& t) { t += piece + piece; return std::size_t{20}; }},
    };
    // Width 7 wraps the line often and pushes wide characters to the next row at many places;
    // width 80 does so far less.
    for (const std::size_t width : {std::size_t{7}, std::size_t{80}}) {
        const ScreenShape shape = terminalShape(width, 14, true);
        // One index lives through all the edits at a width, so anything it keeps from before a
        // change and should have dropped shows up as a wrong offset.
        OffsetIndex offsets;
        std::string line = text;
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.what) + " at width " + std::to_string(width));
            offsets.textChangedFrom(characterStartAt(line, edit.apply(line), true));
            // Asked from the end backwards, then forwards: both ways must agree with a fresh walk.
            std::vector<std::size_t> boundaries;
            // Collects the start of each character; the end of the text is added after the loop,
            // since the cursor can stand there too.
            for (std::size_t at = 0; at < line.size(); at += characterLength(line, at, true)) {
                boundaries.push_back(at);
            }
            boundaries.push_back(line.size());
            for (auto it = boundaries.rbegin(); it != boundaries.rend(); it += 7) {
                // A new index for each question has nothing remembered, so its answer is the plain
                // walk from the start.
                OffsetIndex fresh;
                ASSERT_EQ(offsets.offsetOf(line, *it, shape), fresh.offsetOf(line, *it, shape)) << *it;
                // Leaves the loop before the step of 7 could carry the iterator past rend, which
                // would be undefined.
                if (boundaries.rend() - it <= 7) {
                    break;
                }
            }
            // This pass asks for each boundary in order, now with whatever the index kept from the
            // backward pass.
            for (const std::size_t at : boundaries) {
                OffsetIndex fresh;
                ASSERT_EQ(offsets.offsetOf(line, at, shape), fresh.offsetOf(line, at, shape)) << at;
            }
        }
    }
}

} // namespace
} // namespace pathmend
