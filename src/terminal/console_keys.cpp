// The translation from a console's key events to the editor's keys.
#include "terminal/console_keys.h"

namespace pathmend {

// Takes the character byte first and turns to the named key when that byte is 0, so Ctrl and Alt
// have a say in the fallback alone.
Key keyFromConsoleEvent(const ConsoleKeyEvent& event)
{
    const unsigned char character = event.character;
    if (character >= 0x20 && character != 0x7F) {
        // A byte from 0x80 up becomes a one-byte character by itself: nothing here joins bytes
        // into longer characters.
        return Key{KeyCode::character, std::string(1, static_cast<char>(character)), 0};
    }
    if (character != 0) {
        return Key{controlByteKey(character), {}, 0};
    }
    switch (event.named) {
    case KeyCode::enter:
        return Key{event.ctrl ? KeyCode::ctrlEnter : KeyCode::enter, {}, 0};
    case KeyCode::function:
        return Key{KeyCode::function, {}, event.functionNumber};
    case KeyCode::left:
    case KeyCode::right:
    case KeyCode::up:
    case KeyCode::down:
    case KeyCode::home:
    case KeyCode::end:
    case KeyCode::deleteKey:
        return Key{event.ctrl || event.alt ? KeyCode::ignored : event.named, {}, 0};
    default:
        return Key{event.named, {}, 0};
    }
}

} // namespace pathmend
