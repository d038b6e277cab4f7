// Key events of a console (character byte, key name, Ctrl and Alt) to the editor's keys.
#include "terminal/console_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace pathmend {
namespace {

// An event known by its byte alone: the name is left as ignored, so the resulting key can come
// only from the byte and the modifiers.
ConsoleKeyEvent withCharacter(unsigned char character, bool ctrl = false, bool alt = false)
{
    return ConsoleKeyEvent{.character = character, .named = KeyCode::ignored, .functionNumber = 0, .ctrl = ctrl, .alt = alt};
}

// An event known by its name. The byte comes last and defaults to 0, because a console may deliver
// Enter or Esc with or without one and both forms must give the same key.
ConsoleKeyEvent named(KeyCode name, bool ctrl = false, bool alt = false, unsigned char character = 0)
{
    return ConsoleKeyEvent{.character = character, .named = name, .functionNumber = 0, .ctrl = ctrl, .alt = alt};
}

// The expected key. Bytes stay empty and the number 0 unless a row sets them, so a key that
// carries along a stray control byte, such as 13 for Enter, does not compare equal.
Key key(KeyCode code, std::string bytes = {}, int number = 0)
{
    return Key{.code = code, .bytes = std::move(bytes), .number = number};
}

TEST(ConsoleKeys, EventsBecomeTheEditorsKeys)
{
    struct Case {
        const char* what;
        ConsoleKeyEvent event;
        Key expected;
    };
    // Rows differ in which part of the event decides. Byte 10 gives ctrlEnter and byte 13 gives
    // enter even with Ctrl held, as Ctrl+M shows; with no byte, a named Enter is told apart by
    // Ctrl alone. Ctrl and Alt together do not spoil a printable byte, since AltGr reports both.
    // Left, Home and Delete with a modifier become ignored instead of acting as the plain key.
    // Only the function row expects a number, 7 for F7.
    const Case cases[] = {
        {"Enter", named(KeyCode::enter, false, false, 13), key(KeyCode::enter)},
        {"Ctrl+Enter", named(KeyCode::enter, true, false, 10), key(KeyCode::ctrlEnter)},
        {"Ctrl+J", withCharacter(10, true), key(KeyCode::ctrlEnter)},
        {"Ctrl+M", withCharacter(13, true), key(KeyCode::enter)},
        {"Enter without a character byte", named(KeyCode::enter), key(KeyCode::enter)},
        {"Ctrl+Enter without a character byte", named(KeyCode::enter, true), key(KeyCode::ctrlEnter)},
        {"Backspace", withCharacter(8), key(KeyCode::backspace)},
        {"Ctrl+Backspace (the DEL byte)", withCharacter(127, true), key(KeyCode::backspace)},
        {"Tab", withCharacter(9), key(KeyCode::tab)},
        {"Esc with its byte", named(KeyCode::escape, false, false, 27), key(KeyCode::escape)},
        {"Esc without a character byte", named(KeyCode::escape), key(KeyCode::escape)},
        {"Ctrl+[", withCharacter(27, true), key(KeyCode::escape)},
        {"space", withCharacter(' '), key(KeyCode::character, " ")},
        {"a letter", withCharacter('q'), key(KeyCode::character, "q")},
        {"byte 255", withCharacter(255), key(KeyCode::character, "\xFF")},
        {"a character typed with Ctrl+Alt (AltGr)", withCharacter('@', true, true), key(KeyCode::character, "@")},
        {"Ctrl+Z", withCharacter(26, true), key(KeyCode::ignored)},
        {"Ctrl+\\", withCharacter(28, true), key(KeyCode::ignored)},
        {"byte 31", withCharacter(31), key(KeyCode::ignored)},
        {"a modifier key alone", named(KeyCode::ignored, true), key(KeyCode::ignored)},
        {"Left", named(KeyCode::left), key(KeyCode::left)},
        {"Right", named(KeyCode::right), key(KeyCode::right)},
        {"Up", named(KeyCode::up), key(KeyCode::up)},
        {"Down", named(KeyCode::down), key(KeyCode::down)},
        {"Home", named(KeyCode::home), key(KeyCode::home)},
        {"End", named(KeyCode::end), key(KeyCode::end)},
        {"Delete", named(KeyCode::deleteKey), key(KeyCode::deleteKey)},
        {"Ctrl+Left", named(KeyCode::left, true), key(KeyCode::ignored)},
        {"Alt+Home", named(KeyCode::home, false, true), key(KeyCode::ignored)},
        {"Ctrl+Delete", named(KeyCode::deleteKey, true), key(KeyCode::ignored)},
        {"Insert", named(KeyCode::insert), key(KeyCode::insert)},
        {"PgUp", named(KeyCode::pageUp), key(KeyCode::pageUp)},
        {"PgDn", named(KeyCode::pageDown), key(KeyCode::pageDown)},
        {"F7", ConsoleKeyEvent{.character = 0, .named = KeyCode::function, .functionNumber = 7, .ctrl = false, .alt = false},
         key(KeyCode::function, "", 7)},
    };
    // The whole key is compared, code, bytes and number together, and the row's description is
    // printed on a mismatch because the table gives no other clue to the failing event.
    for (const Case& c : cases) {
        EXPECT_EQ(keyFromConsoleEvent(c.event), c.expected) << c.what;
    }
}

} // namespace
} // namespace pathmend
