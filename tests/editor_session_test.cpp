// The editor session as a table: keyboard events in, the line, the answer and the exact bytes out.
#include "terminal/editor_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pathmend {
namespace {

// One thing that happens at the keyboard.
struct Event {
    // Selects which member run() reads: bytes for a block as received, keys for input already
    // decoded, and neither for quiet, which stands for the pause after which a partly received key
    // is settled.
    enum class Kind { bytes, keys, quiet };
    Kind kind = Kind::bytes;
    std::string bytes;
    std::vector<Key> keys;
};

Event typed(std::string bytes)
{
    return Event{.kind = Event::Kind::bytes, .bytes = std::move(bytes), .keys = {}};
}

Event pressed(std::vector<Key> keys)
{
    return Event{.kind = Event::Kind::keys, .bytes = {}, .keys = std::move(keys)};
}

const Event kQuiet{.kind = Event::Kind::quiet, .bytes = {}, .keys = {}};

Key character(std::string bytes)
{
    return Key{.code = KeyCode::character, .bytes = std::move(bytes), .number = 0};
}

Key key(KeyCode code)
{
    return Key{.code = code, .bytes = {}, .number = 0};
}

// With a prompt width of 0 and 80 columns, the short lines in the table stay on one row, so the
// expected bytes hold plain left and right moves and no row changes.
ScreenShape shapeOf(bool terminal, bool utf8 = false)
{
    return ScreenShape{.width = 80, .promptWidth = 0, .terminal = terminal, .utf8 = utf8, .columnsOf = nullptr};
}

// What the events did, all of them together.
struct Outcome {
    std::string written;   // the bytes of every event, in order
    std::size_t beeps = 0; // beeps asked for besides the bytes
    // Overwritten by each event, not summed: for "a\r" followed by "b" it ends as 0, because the
    // second block is refused whole.
    std::size_t lastUsed = 0;
};

// Feeds the events to one session in order, so text, cursor and a half-received key carry over
// from one event to the next. Bytes and beeps accumulate over the events.
Outcome run(EditorSession& session, const std::vector<Event>& events)
{
    Outcome outcome;
    for (const Event& event : events) {
        EditorOutput output;
        switch (event.kind) {
        case Event::Kind::bytes: output = session.applyBytes(event.bytes); break;
        case Event::Kind::keys: output = session.applyKeys(event.keys); break;
        case Event::Kind::quiet: output = session.inputWentQuiet(); break;
        }
        // The session returns its drawing as data. Turning it into control sequences here lets the
        // table compare the exact bytes a terminal would be sent.
        outcome.written += controlSequences(output.drawing);
        outcome.beeps += output.beeps;
        outcome.lastUsed = output.used;
    }
    return outcome;
}

TEST(EditorSession, EventsGiveTheLineAndTheExactBytes)
{
    struct Case {
        const char* what;
        ScreenShape shape;
        std::vector<Event> events;
        LineState line;
        std::string written;
        std::size_t beeps;
        // Counts bytes after a typed event and keys after a pressed one, and is 0 after quiet,
        // which takes no input.
        std::size_t lastUsed;
        // Empty until a line-ending key has been applied; after that it holds the finished text.
        std::optional<std::string> answer;
    };
    // In the first case "abc" is drawn, then two Backspaces and X leave "aX". The one redraw steps
    // two columns left, writes X over b and a blank over c, and steps one back, so the cursor
    // stands after X at offset 2. The second block is three bytes long, hence the 3. Cursor
    // offsets are in bytes: the two-byte character further down leaves the cursor at 2.
    const Case cases[] = {
        {"a terminal gets one redraw per block: two Backspaces and X drawn as one change",
         shapeOf(true), {typed("abc"), typed("\x7F\x7FX")}, {"aX", 2}, "abc\x1B[2DX \x1B[1D", 0, 3, std::nullopt},
        {"a file gets each key's echo in turn: the blank of each Backspace, then X",
         shapeOf(false), {typed("abc"), typed("\x7F\x7FX")}, {"aX", 2}, "abc  X", 0, 3, std::nullopt},
        {"a key split across blocks is applied when its last byte comes",
         shapeOf(true), {typed("ab\x1B["), typed("D")}, {"ab", 1}, "ab\x1B[1D", 0, 1, std::nullopt},
        {"a UTF-8 character split across blocks", shapeOf(true, true), {typed("\xC3"), typed("\xA9")},
         {"\xC3\xA9", 2}, "\xC3\xA9", 0, 1, std::nullopt},
        {"a lone ESC is Esc once the input goes quiet, and clears the text",
         shapeOf(true), {typed("ab"), typed("\x1B"), kQuiet}, {"", 0}, "ab\x1B[2D  \x1B[2D", 0, 0, std::nullopt},
        {"ESC followed by a byte in time is not Esc", shapeOf(true), {typed("ab"), typed("\x1B"), typed("x")},
         {"ab", 2}, "ab", 0, 1, std::nullopt},
        {"the bytes after the line-ending key are left unused", shapeOf(true), {typed("ab\rcd")},
         {"ab", 2}, "ab", 0, 3, "ab"},
        {"Ctrl+J ends the line too, with the cursor moved to the end", shapeOf(true),
         {typed("ab\x1B[D"), typed("\n")}, {"ab", 2}, "ab\x1B[1D\x1B[1C", 0, 1, "ab"},
        {"nothing is taken once the line has ended", shapeOf(true), {typed("a\r"), typed("b")},
         {"a", 1}, "a", 0, 0, "a"},
        {"a terminal's beep travels in the bytes", shapeOf(true), {typed("a\x1B[3~")}, {"a", 1}, "\aa", 0, 5,
         std::nullopt},
        {"a file's beep is asked for apart from the echo", shapeOf(false), {typed("a\x1B[3~")}, {"a", 1}, "a", 1,
         5, std::nullopt},
        {"decoded keys make one redraw for a terminal", shapeOf(true),
         {pressed({character("x"), key(KeyCode::left), character("y")})}, {"yx", 1}, "yx\x1B[1D", 0, 3,
         std::nullopt},
        {"decoded keys after the line-ending key are left unused", shapeOf(false),
         {pressed({character("x"), key(KeyCode::enter), character("y")})}, {"x", 1}, "x", 0, 2, "x"},
    };
    for (const Case& c : cases) {
        // A fresh session for each case, since a finished line takes no more input and would spoil
        // the next case.
        EditorSession session(c.shape);
        const Outcome outcome = run(session, c.events);
        EXPECT_EQ(session.line(), c.line) << c.what;
        EXPECT_EQ(outcome.written, c.written) << c.what;
        EXPECT_EQ(outcome.beeps, c.beeps) << c.what;
        EXPECT_EQ(outcome.lastUsed, c.lastUsed) << c.what;
        EXPECT_EQ(session.answer(), c.answer) << c.what;
    }
}

TEST(EditorSession, BytesLeftByOneLineStartTheNext)
{
    std::string unread = "ab\rcd\r";
    std::vector<std::string> answers;
    // The first pass uses "ab\r", three bytes, and leaves "cd\r" for a second session, which
    // empties the string.
    while (!unread.empty()) {
        EditorSession session(shapeOf(true));
        const EditorOutput output = session.applyBytes(unread);
        unread.erase(0, output.used);
        // Has to be an ASSERT: the next line dereferences the answer, and a pass that ended no
        // line might use up nothing and loop forever.
        ASSERT_TRUE(session.answer().has_value());
        answers.push_back(*session.answer());
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"ab", "cd"}));
}

TEST(EditorSession, WaitsTheEscapeDelayOnlyWhileAKeyIsPartlyReceived)
{
    EditorSession session(shapeOf(true));
    EXPECT_EQ(session.waitLimit(), std::nullopt);
    // The "a" is applied at once, while the ESC is held back because it may begin a longer
    // sequence.
    static_cast<void>(session.applyBytes("a\x1B"));
    EXPECT_EQ(session.waitLimit(), kEscapeDelay);
    static_cast<void>(session.applyBytes("["));
    EXPECT_EQ(session.waitLimit(), kEscapeDelay);
    // The pending bytes are now ESC and "[", so the pause discards them. A lone ESC would have
    // become the Esc key and cleared the "a".
    static_cast<void>(session.inputWentQuiet());
    EXPECT_EQ(session.waitLimit(), std::nullopt);
    EXPECT_EQ(session.line(), (LineState{"a", 1})); // the cut sequence was dropped
}

TEST(EditorSession, StartPlacesTheCursorAfterThePromptAndResizeAppliesToLaterBlocks)
{
    ScreenShape shape = shapeOf(true);
    shape.promptWidth = 10;
    shape.width = 10;
    EditorSession session(shape);
    // The prompt fills the row: the cursor goes to the next one.
    EXPECT_EQ(controlSequences(session.start()), "\x1B[?25h\r\n");
    // Leaves the cursor at offset 6, drawn for a width of 10.
    static_cast<void>(session.applyBytes("abcdef"));
    session.resize(4);
    // Up moves by the width now in force: four characters back.
    EXPECT_EQ(controlSequences(session.applyBytes("\x1B[A").drawing), "\x1B[1A");
    // 6 - 4 = 2. With the prompt's 10 columns the cursor goes from cell 16 to cell 12, both in the
    // first column at width 4, so a single row up is all that is sent.
    EXPECT_EQ(session.line(), (LineState{"abcdef", 2}));
}

TEST(EditorSession, RedrawShowsThePromptAndTheLineSoFarAtTheWidthNowInForce)
{
    ScreenShape shape = shapeOf(true);
    shape.promptWidth = 3;
    EditorSession session(shape);
    // Leaves the cursor at offset 6, before the "g", with an ESC pending across the resize and the
    // redraw.
    static_cast<void>(session.applyBytes("abcdefg\x1B[D\x1B"));
    // The prompt's 3 columns and 7 characters make 10 cells, exactly two rows of 5, and the
    // cursor's cell, 3 + 6 = 9, is the last column of the second row.
    session.resize(5);
    // The text fills its last row: the cursor steps left and back right to stay on the last column.
    EXPECT_EQ(controlSequences(session.redraw("P> ")), "\x1B[?25h\r\x1B[JP> abcdefg\x1B[1D\x1B[1C");
    // A key only partly received stays pending, and the line edits on as before.
    EXPECT_EQ(session.applyBytes("[DX\r").used, 4);
    // The "[D" completed the pending ESC as Left, moving the cursor from 6 to 5, so X went in
    // between "e" and "f".
    EXPECT_EQ(session.answer(), "abcdeXfg");
    // A file has no screen to repair, so nothing is drawn, not even the prompt.
    EXPECT_TRUE(EditorSession(shapeOf(false)).redraw("P> ").empty());
}

} // namespace
} // namespace pathmend
