// Key events of a console that reports keys rather than bytes (a character byte, the key's name
// from its virtual key code, and the Ctrl and Alt state), turned into the editor's keys.
#pragma once

#include "terminal/key_decoder.h"

namespace pathmend {

// The keys a console names by their virtual key code; `none` for every other key.
enum class NamedKey {
    none,
    left,
    right,
    up,
    down,
    home,
    end,
    deleteKey,
    insert,
    pageUp,
    pageDown,
    function,
    escape,
    enter,
};

struct ConsoleKeyEvent {
    unsigned char character = 0; // the character byte; 0 for a key that gives none
    NamedKey named = NamedKey::none;
    int functionNumber = 0; // 1 for F1, ... when `named` is function
    bool ctrl = false;
    bool alt = false;
};

// The character byte decides when there is one: 13 Enter, 10 Ctrl+Enter, 8 Backspace, 9 Tab,
// 27 Esc, 32 to 255 a character, other control bytes Ignored. A key without one goes by its
// name; with Ctrl or Alt held, the cursor keys are Ignored.
Key keyFromConsoleEvent(const ConsoleKeyEvent& event);

} // namespace pathmend
