// Key events of a console that reports keys rather than bytes (a character byte, the key its
// virtual key code names, and the Ctrl and Alt state), turned into the editor's keys.
#pragma once

#include "terminal/key_decoder.h"

namespace pathmend {

struct ConsoleKeyEvent {
    unsigned char character = 0;     // the character byte; 0 for a key that gives none
    KeyCode named = KeyCode::ignored; // the key its virtual key code names; Ignored for others
    int functionNumber = 0;          // 1 for F1, ... when `named` is Function
    bool ctrl = false;
    bool alt = false;
};

// The character byte decides when there is one: a control byte as controlByteKey() says (so
// Ctrl+Backspace, which gives 0x7F, is Backspace), 32 to 126 and 128 to 255 a character. A key
// without one goes by its name: Ctrl+Enter is CtrlEnter, and with Ctrl or Alt held the cursor
// keys and Delete are Ignored.
Key keyFromConsoleEvent(const ConsoleKeyEvent& event);

} // namespace pathmend
