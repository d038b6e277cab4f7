// One answer line edited at the keyboard: the editor session fed with what the keyboard sends and
// its drawing carried out on the output, until the line ends. A platform gives only the keyboard:
// a wait for input with a limit, a beep, and the way back after a stop.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "terminal/key_decoder.h"

namespace pathmend {

// What was read from the keyboard and not used yet: bytes from a terminal that sends bytes, or
// keys from a console that reports key events. Read past the end of a line, it belongs to the
// next line.
struct KeyboardInput {
    std::string bytes;
    std::vector<Key> keys;

    bool empty() const { return bytes.empty() && keys.empty(); }
};

class Keyboard {
public:
    enum class Event {
        input,   // something was read (perhaps nothing the editor uses)
        quiet,   // nothing came within the limit
        resumed, // the program was stopped and continued meanwhile
        gone,    // the keyboard went away: no line can be had
    };

    virtual ~Keyboard() = default;

    // Waits for input, at most `limit` when one is given, and appends what was read to `input`.
    virtual Event wait(std::optional<std::chrono::milliseconds> limit, KeyboardInput& input) = 0;
    // True once after the program was stopped and continued, with the keyboard set for editing
    // again.
    virtual bool resumed() = 0;
    // A beep for the person at the keyboard, when the echo goes to a file.
    virtual void beep() = 0;
};

// Edits one line typed right after `prompt` (as the output was sent it, from the first column of
// a row), starting with what `unread` holds and leaving there what came after the line's end.
// `columnsOf` tells the columns a multibyte character takes (one each when not given). Nothing
// when the keyboard went away.
std::optional<std::string> editLine(Keyboard& keyboard, Console& output, std::string_view prompt,
                                    KeyboardInput& unread, int (*columnsOf)(std::string_view) = nullptr);

} // namespace pathmend
