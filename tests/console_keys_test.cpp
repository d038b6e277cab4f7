// Key events of a console (character byte, key name, Ctrl and Alt) to the editor's keys.
#include "terminal/console_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace pathmend {
namespace {

ConsoleKeyEvent withCharacter(unsigned char character, bool ctrl = false, bool alt = false)
{
    return ConsoleKeyEvent{.character = character, .named = NamedKey::none, .functionNumber = 0, .ctrl = ctrl, .alt = alt};
}

ConsoleKeyEvent named(NamedKey name, bool ctrl = false, bool alt = false, unsigned char character = 0)
{
    return ConsoleKeyEvent{.character = character, .named = name, .functionNumber = 0, .ctrl = ctrl, .alt = alt};
}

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
    const Case cases[] = {
        {"Enter", named(NamedKey::enter, false, false, 13), key(KeyCode::enter)},
        {"Ctrl+Enter", named(NamedKey::enter, true, false, 10), key(KeyCode::ctrlEnter)},
        {"Ctrl+J", withCharacter(10, true), key(KeyCode::ctrlEnter)},
        {"Ctrl+M", withCharacter(13, true), key(KeyCode::enter)},
        {"Enter without a character byte", named(NamedKey::enter), key(KeyCode::enter)},
        {"Ctrl+Enter without a character byte", named(NamedKey::enter, true), key(KeyCode::ctrlEnter)},
        {"Backspace", withCharacter(8), key(KeyCode::backspace)},
        {"Tab", withCharacter(9), key(KeyCode::tab)},
        {"Esc with its byte", named(NamedKey::escape, false, false, 27), key(KeyCode::escape)},
        {"Esc without a character byte", named(NamedKey::escape), key(KeyCode::escape)},
        {"Ctrl+[", withCharacter(27, true), key(KeyCode::escape)},
        {"space", withCharacter(' '), key(KeyCode::character, " ")},
        {"a letter", withCharacter('q'), key(KeyCode::character, "q")},
        {"byte 127", withCharacter(127), key(KeyCode::character, "\x7F")},
        {"byte 255", withCharacter(255), key(KeyCode::character, "\xFF")},
        {"a character typed with Ctrl+Alt (AltGr)", withCharacter('@', true, true), key(KeyCode::character, "@")},
        {"Ctrl+Z", withCharacter(26, true), key(KeyCode::ignored)},
        {"Ctrl+\\", withCharacter(28, true), key(KeyCode::ignored)},
        {"byte 31", withCharacter(31), key(KeyCode::ignored)},
        {"a modifier key alone", named(NamedKey::none, true), key(KeyCode::ignored)},
        {"Left", named(NamedKey::left), key(KeyCode::left)},
        {"Right", named(NamedKey::right), key(KeyCode::right)},
        {"Up", named(NamedKey::up), key(KeyCode::up)},
        {"Down", named(NamedKey::down), key(KeyCode::down)},
        {"Home", named(NamedKey::home), key(KeyCode::home)},
        {"End", named(NamedKey::end), key(KeyCode::end)},
        {"Delete", named(NamedKey::deleteKey), key(KeyCode::deleteKey)},
        {"Ctrl+Left", named(NamedKey::left, true), key(KeyCode::ignored)},
        {"Alt+Home", named(NamedKey::home, false, true), key(KeyCode::ignored)},
        {"Ctrl+Delete", named(NamedKey::deleteKey, true), key(KeyCode::ignored)},
        {"Insert", named(NamedKey::insert), key(KeyCode::insert)},
        {"PgUp", named(NamedKey::pageUp), key(KeyCode::pageUp)},
        {"PgDn", named(NamedKey::pageDown), key(KeyCode::pageDown)},
        {"F7", ConsoleKeyEvent{.character = 0, .named = NamedKey::function, .functionNumber = 7, .ctrl = false, .alt = false},
         key(KeyCode::function, "", 7)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyFromConsoleEvent(c.event), c.expected) << c.what;
    }
}

} // namespace
} // namespace pathmend
