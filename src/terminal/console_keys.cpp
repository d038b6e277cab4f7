// The translation from a console's key events to the editor's keys.
#include "terminal/console_keys.h"

namespace pathmend {

namespace {

Key keyWithCode(KeyCode code)
{
    Key key;
    key.code = code;
    return key;
}

Key keyOfCharacter(unsigned char character)
{
    switch (character) {
    case '\r':
        return keyWithCode(KeyCode::enter);
    case '\n':
        return keyWithCode(KeyCode::ctrlEnter);
    case '\b':
        return keyWithCode(KeyCode::backspace);
    case '\t':
        return keyWithCode(KeyCode::tab);
    case '\x1B':
        return keyWithCode(KeyCode::escape);
    default:
        break;
    }
    if (character < 0x20) {
        return Key{};
    }
    Key key = keyWithCode(KeyCode::character);
    key.bytes.assign(1, static_cast<char>(character));
    return key;
}

KeyCode cursorKeyCode(NamedKey named)
{
    switch (named) {
    case NamedKey::left:
        return KeyCode::left;
    case NamedKey::right:
        return KeyCode::right;
    case NamedKey::up:
        return KeyCode::up;
    case NamedKey::down:
        return KeyCode::down;
    case NamedKey::home:
        return KeyCode::home;
    case NamedKey::end:
        return KeyCode::end;
    case NamedKey::deleteKey:
        return KeyCode::deleteKey;
    default:
        return KeyCode::ignored;
    }
}

Key functionKey(int number)
{
    Key key = keyWithCode(KeyCode::function);
    key.number = number;
    return key;
}

Key keyOfName(const ConsoleKeyEvent& event)
{
    switch (event.named) {
    case NamedKey::none:
        return Key{};
    case NamedKey::escape:
        return keyWithCode(KeyCode::escape);
    case NamedKey::enter:
        return keyWithCode(event.ctrl ? KeyCode::ctrlEnter : KeyCode::enter);
    case NamedKey::insert:
        return keyWithCode(KeyCode::insert);
    case NamedKey::pageUp:
        return keyWithCode(KeyCode::pageUp);
    case NamedKey::pageDown:
        return keyWithCode(KeyCode::pageDown);
    case NamedKey::function:
        return functionKey(event.functionNumber);
    case NamedKey::left:
    case NamedKey::right:
    case NamedKey::up:
    case NamedKey::down:
    case NamedKey::home:
    case NamedKey::end:
    case NamedKey::deleteKey:
        break;
    }
    if (event.ctrl || event.alt) {
        return Key{};
    }
    return keyWithCode(cursorKeyCode(event.named));
}

} // namespace

Key keyFromConsoleEvent(const ConsoleKeyEvent& event)
{
    if (event.character != 0) {
        return keyOfCharacter(event.character);
    }
    return keyOfName(event);
}

} // namespace pathmend
