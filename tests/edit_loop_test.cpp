// The edit loop over a scripted keyboard: what it waits for, draws and beeps, and what it leaves
// for the next line.
#include "terminal/edit_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "fake_console.h"

namespace pathmend {
namespace {

using testing::FakeConsole;
using Limit = std::optional<std::chrono::milliseconds>;

// A keyboard that answers each wait with the next step of its script, and reports the keyboard
// gone once the script is over.
class ScriptedKeyboard final : public Keyboard {
public:
    // One answer to a wait. Bytes and keys are separate because a terminal delivers raw bytes
    // while a console delivers keys already decoded; a step may also carry neither, as quiet and
    // resumed do.
    struct Step {
        Event event = Event::input;
        std::string bytes;
        std::vector<Key> keys;
    };

    explicit ScriptedKeyboard(std::deque<Step> script)
        : script_(std::move(script))
    {
    }

    // Records the limit before looking at the script, so a wait made after the script is over is
    // counted too.
    Event wait(Limit limit, KeyboardInput& input) override
    {
        limits.push_back(limit);
        if (script_.empty()) {
            return Event::gone;
        }
        Step step = std::move(script_.front());
        script_.pop_front();
        // Input is appended, not assigned: what is left from an earlier line must stay in front of
        // what arrives now.
        input.bytes += step.bytes;
        input.keys.insert(input.keys.end(), step.keys.begin(), step.keys.end());
        // Set anew by each step, so a stop that nobody asked about does not linger past the next
        // wait.
        continued_ = step.event == Event::resumed;
        return step.event;
    }

    // Reading clears the mark, so one stop is reported once and cannot cause a second redraw.
    bool resumed() override { return std::exchange(continued_, false); }
    void beep() override { ++beeps; }

    std::vector<Limit> limits;
    int beeps = 0;

private:
    std::deque<Step> script_;
    bool continued_ = false;
};

using Step = ScriptedKeyboard::Step;

// The first call must stop at \r and leave cd in unread. The second starts from cd, waits once for
// e and \r, and returns cde, so the same unread object has to be handed to both calls.
TEST(EditLoop, InputReadPastALinesEndIsTheNextLinesStart)
{
    FakeConsole output(true);
    KeyboardInput unread{.bytes = "ab\rcd", .keys = {}};
    ScriptedKeyboard keyboard({Step{.event = Keyboard::Event::input, .bytes = "e\r", .keys = {}}});
    EXPECT_EQ(editLine(keyboard, output, "", unread), "ab");
    EXPECT_TRUE(keyboard.limits.empty()); // the line was there already: no wait
    EXPECT_EQ(unread.bytes, "cd");
    EXPECT_EQ(editLine(keyboard, output, "", unread), "cde");
    EXPECT_TRUE(unread.empty());
}

// An Esc byte may begin a longer key sequence, so the loop cannot act on it at once. When the
// short wait ends quiet, it counts as the Esc key and clears ab, which is why only x is returned.
TEST(EditLoop, ALoneEscWaitsOnlyTheEscapeDelay)
{
    FakeConsole output(true);
    KeyboardInput unread;
    ScriptedKeyboard keyboard({Step{.event = Keyboard::Event::input, .bytes = "ab\x1B", .keys = {}},
                               Step{.event = Keyboard::Event::quiet, .bytes = {}, .keys = {}},
                               Step{.event = Keyboard::Event::input, .bytes = "x\r", .keys = {}}});
    EXPECT_EQ(editLine(keyboard, output, "", unread), "x");
    // No limit for the first input, 50 ms while the Esc is undecided, then no limit again; a limit
    // that stuck would make the loop wake up while idle.
    EXPECT_EQ(keyboard.limits, (std::vector<Limit>{std::nullopt, std::chrono::milliseconds(50), std::nullopt}));
}

TEST(EditLoop, AfterAStopThePromptAndTheLineAreDrawnWhole)
{
    FakeConsole output(true);
    KeyboardInput unread;
    ScriptedKeyboard keyboard({Step{.event = Keyboard::Event::input, .bytes = "ab", .keys = {}},
                               Step{.event = Keyboard::Event::resumed, .bytes = {}, .keys = {}},
                               Step{.event = Keyboard::Event::input, .bytes = "\r", .keys = {}}});
    EXPECT_EQ(editLine(keyboard, output, "P> ", unread), "ab");
    // The prompt is absent from the first drawing and appears only after the stop, when the screen
    // may hold other output. The redraw goes to the line's start, erases from there on, and writes
    // prompt and text together.
    EXPECT_EQ(output.written, "\x1B[?25hab\x1B[?25h\r\x1B[JP> ab");
}

// The typed ab is dropped, not returned as a line: no Enter ended it, and nullopt keeps this apart
// from an empty line.
TEST(EditLoop, AKeyboardThatGoesAwayGivesNoLine)
{
    FakeConsole output(true);
    KeyboardInput unread;
    ScriptedKeyboard keyboard({Step{.event = Keyboard::Event::input, .bytes = "ab", .keys = {}}});
    EXPECT_EQ(editLine(keyboard, output, "", unread), std::nullopt);
}

TEST(EditLoop, KeysFromAConsoleEchoedToAFileBeepAtTheKeyboard)
{
    // An output that is no terminal: the echo must be the plain text, with no escape sequences and
    // no bell byte in it.
    FakeConsole output(false);
    KeyboardInput unread;
    // Delete comes with the cursor after the a, so there is nothing to remove and it beeps. The b
    // after Enter belongs to the next line and must stay in unread.
    const std::vector<Key> keys = {Key{.code = KeyCode::character, .bytes = "a", .number = 0},
                                   Key{.code = KeyCode::deleteKey, .bytes = {}, .number = 0},
                                   Key{.code = KeyCode::enter, .bytes = {}, .number = 0},
                                   Key{.code = KeyCode::character, .bytes = "b", .number = 0}};
    ScriptedKeyboard keyboard({Step{.event = Keyboard::Event::input, .bytes = {}, .keys = keys}});
    EXPECT_EQ(editLine(keyboard, output, "", unread), "a");
    EXPECT_EQ(output.written, "a");
    EXPECT_EQ(keyboard.beeps, 1);
    EXPECT_EQ(unread.keys, std::vector<Key>(1, keys[3]));
}

} // namespace
} // namespace pathmend
