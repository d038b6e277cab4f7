// The redraw bytes split into text runs and cursor commands for a console driven by calls.
#include "terminal/redraw_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/editor_session.h"

namespace pathmend {
namespace {

using Action = RedrawAction;

RedrawPart text(std::string_view bytes)
{
    return RedrawPart{.action = Action::text, .text = bytes, .count = 0};
}

// Moves pass their distance as the count; commands that have none, such as showCursor or beep,
// keep the default 0.
RedrawPart command(Action action, std::size_t count = 0)
{
    return RedrawPart{.action = action, .text = {}, .count = count};
}

// The parts written back as the sequences they stand for.
std::string joined(const std::vector<RedrawPart>& parts)
{
    // Counts are written out in decimal, so a cursorLeft part with count 2 becomes ESC [ 2 D. A
    // move whose count had been left out of the redraw would therefore not come back byte for
    // byte.
    std::string bytes;
    for (const RedrawPart& part : parts) {
        switch (part.action) {
        case Action::text:
            bytes += part.text;
            break;
        case Action::cursorUp:
            bytes += "\x1B[" + std::to_string(part.count) + "A";
            break;
        case Action::cursorRight:
            bytes += "\x1B[" + std::to_string(part.count) + "C";
            break;
        case Action::cursorLeft:
            bytes += "\x1B[" + std::to_string(part.count) + "D";
            break;
        case Action::carriageReturn:
            bytes += '\r';
            break;
        case Action::lineFeed:
            bytes += '\n';
            break;
        case Action::showCursor:
            bytes += "\x1B[?25h";
            break;
        case Action::beep:
            bytes += '\a';
            break;
        }
    }
    return bytes;
}

// Whole vectors are compared, so the order and the division into runs count too: "ab", ESC [ 2 D,
// "x" must give exactly three parts. A dropped sequence still ends the run before it, which is why
// "a" and "b" around one stay two parts. ESC [ 1;5 D ends in the letter of a left move, but with
// two parameters it is dropped as well.
TEST(RedrawParts, SequencesBecomeCommandsAndTheRestText)
{
    struct Case {
        std::string redraw;
        std::vector<RedrawPart> parts;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {text("abc")}},
        {"\x1B[?25h", {command(Action::showCursor)}},
        {"ab\x1B[2Dx", {text("ab"), command(Action::cursorLeft, 2), text("x")}},
        {"\x1B[12C\x1B[3A", {command(Action::cursorRight, 12), command(Action::cursorUp, 3)}},
        {"\ax\r\n\ny", {command(Action::beep), text("x"), command(Action::carriageReturn), command(Action::lineFeed),
                        command(Action::lineFeed), text("y")}},
        {"z\x1B[1D\x1B[1C", {text("z"), command(Action::cursorLeft, 1), command(Action::cursorRight, 1)}},
        // Nothing else after an ESC is ever shown: unknown sequences and a lone ESC are dropped.
        {"a\x1B[1;5Db", {text("a"), text("b")}},
        {"a\x1B[2Jb\x1B[Kc", {text("a"), text("b"), text("c")}},
        {"a\x1B[?1049hb", {text("a"), text("b")}},
        {"a\x1B" "b\x1B", {text("a"), text("b")}},
        {"a\x1B[12", {text("a")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitRedraw(c.redraw), c.parts) << testing::PrintToString(c.redraw);
    }
}

// Every redraw of real edits splits into parts that stand for exactly its bytes, and none of
// its text runs holds a control byte that a console would act on.
TEST(RedrawParts, EditsOnNarrowAndWideRowsSplitWithoutLoss)
{
    // Each character key carries a single byte, so a byte above 0x7F reaches the editor alone.
    const auto characterKey = [](char byte) { return Key{.code = KeyCode::character, .bytes = std::string(1, byte), .number = 0}; };
    const auto codeKey = [](KeyCode code) { return Key{.code = code, .bytes = {}, .number = 0}; };
    std::vector<Key> keys;
    // The control bytes 0x01, 0x1B and 0x7F are typed as characters here, so the session has to
    // show them without putting a raw one below 0x20 into a text run.
    for (const char byte : std::string("pathmend\x01\x1B\x7F\xC4 skins/soldier.pcx")) {
        keys.push_back(characterKey(byte));
    }
    for (const KeyCode code : {KeyCode::left, KeyCode::home, KeyCode::deleteKey, KeyCode::up, KeyCode::end,
                               KeyCode::backspace, KeyCode::tab, KeyCode::down, KeyCode::escape}) {
        keys.push_back(codeKey(code));
        // The 'w' after each key types at the place and in the state that key left, so the redraw
        // of a following edit is covered too.
        keys.push_back(characterKey('w'));
    }
    // A prompt of 14 columns is wider than the rows of 1, 2 and 7, so the prompt alone fills more
    // than one row there.
    for (const std::size_t width : {1U, 2U, 7U, 16U, 80U}) {
        for (const std::size_t promptWidth : {0U, 5U, 14U}) {
            const ScreenShape shape{.width = width, .promptWidth = promptWidth, .terminal = true, .utf8 = false, .columnsOf = nullptr};
            EditorSession session(shape);
            std::vector<std::string> redraws{session.start()};
            for (const Key& key : keys) {
                // One key per call gives each key a redraw of its own: with the one from start(),
                // 49 for the 48 keys.
                redraws.push_back(session.applyKeys(std::span<const Key>(&key, 1)).bytes);
            }
            for (const std::string& redraw : redraws) {
                const std::vector<RedrawPart> parts = splitRedraw(redraw);
                // Since splitRedraw drops sequences it doesn't know, equality also shows that the
                // session wrote none of those.
                EXPECT_EQ(joined(parts), redraw) << "width " << width << " prompt " << promptWidth;
                for (const RedrawPart& part : parts) {
                    for (const char byte : part.text) {
                        // Without the cast, a byte such as 0xC4 is negative where char is signed
                        // and would count as below 0x20.
                        EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20) << testing::PrintToString(redraw);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace pathmend
