// One answer line edited at a terminal, driven by what happens at the keyboard: a block of bytes
// arrived, keys arrived already decoded, the input went quiet for the escape delay. Each event hands back what to draw and the beeps to sound, so that the edit loop only
// waits, reads, draws and beeps.
//
// A block shows to a terminal as one redraw for all its keys, which keeps a long paste from
// redrawing the tail once per byte; to a file or pipe each key's echo goes out in turn, as typed,
// and a beep is a separate request (the echo goes to the file, the beep is for the person at the
// keyboard). The line ends with the first line-ending key; what came after it is left unused, for
// the next line.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/line_render.h"

namespace pathmend {

// How long the bytes of one key sequence may be apart: an ESC with nothing after it for this long
// is the Esc key.
inline constexpr std::chrono::milliseconds kEscapeDelay{50};

// What one event asks of the driver.
struct EditorOutput {
    Drawing drawing;       // to carry out on the output
    std::size_t beeps = 0; // beeps to sound at the keyboard besides the bytes (output to a file)
    std::size_t used = 0;  // bytes or keys taken; the rest came after the line's end
};

class EditorSession {
public:
    // `shape` is the screen at the start of the edit; the width may change later (resize).
    explicit EditorSession(const ScreenShape& shape);

    // The drawing that opens the edit: the cursor shown and placed after the prompt.
    Drawing start() const;

    // The terminal's width in columns from now on.
    void resize(std::size_t width);

    // The drawing of the edit again whole, `prompt` first (the prompt the edit follows, as
    // the terminal was sent it), when the screen may no longer show it: the program was stopped
    // and continued, and meanwhile the shell or another program wrote to the terminal. Nothing
    // for a file or pipe, whose echo is never redrawn.
    Drawing redraw(std::string_view prompt) const;

    // A block of bytes arrived from the keyboard.
    EditorOutput applyBytes(std::string_view bytes);
    // Keys arrived already decoded (a console that reports key events rather than bytes).
    EditorOutput applyKeys(std::span<const Key> keys);
    // No byte came within the escape delay: a key only partly received is completed (a lone ESC
    // is the Esc key).
    EditorOutput inputWentQuiet();

    // How long the driver may wait for the next input: the escape delay while a key is only
    // partly received, otherwise nothing (no limit).
    std::optional<std::chrono::milliseconds> waitLimit() const;

    // True once the line ended.
    bool finished() const { return answer_.has_value(); }
    // The finished line; nothing while editing.
    const std::optional<std::string>& answer() const { return answer_; }
    const LineState& line() const { return editor_.state(); }

private:
    class Refresh;

    // Applies keys in order until one ends the line; returns how many were taken.
    std::size_t applyEach(std::span<const Key> keys, Refresh& refresh);

    ScreenShape shape_;
    KeyDecoder decoder_;
    LineEditor editor_;
    OffsetIndex offsets_; // where the characters of editor_'s line show
    std::optional<std::string> answer_;
};

} // namespace pathmend
