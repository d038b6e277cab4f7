// Standard input as a Windows console, the keyboard of the edit loop: key events read with the
// console's own calls and handed on as keys. The cursor is shown while a line is edited and gets
// back its look afterwards.
#include "terminal/terminal_input.h"

#include <optional>
#include <windows.h>

#include "terminal/console_keys.h"
#include "terminal/edit_loop.h"

namespace pathmend {

namespace {

constexpr DWORD kPauseMilliseconds = 25;
constexpr DWORD kBeepFrequency = 1000;
constexpr DWORD kBeepMilliseconds = 250;
constexpr DWORD kEventsPerRead = 64;

HANDLE inputHandle()
{
    return ::GetStdHandle(STD_INPUT_HANDLE);
}

HANDLE outputHandle()
{
    return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

void switchProcessedInputOn()
{
    const HANDLE handle = inputHandle();
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode) != 0 && (mode & ENABLE_PROCESSED_INPUT) == 0) {
        static_cast<void>(::SetConsoleMode(handle, mode | ENABLE_PROCESSED_INPUT));
    }
}

// The cursor's look before the edit, for the guard below and for an interrupt that ends the run
// in the middle of an edit (the system calls the handler on a thread of its own).
CONSOLE_CURSOR_INFO savedCursor{};
volatile LONG cursorSaved = 0;

BOOL WINAPI restoreCursorOnInterrupt(DWORD /*event*/)
{
    if (cursorSaved != 0) {
        static_cast<void>(::SetConsoleCursorInfo(outputHandle(), &savedCursor));
    }
    return FALSE; // the system's own handling ends the run
}

// The cursor's look saved for the life of the object (the edit shows the cursor), then given
// back.
class CursorLookKept {
public:
    explicit CursorLookKept(bool outputIsConsole)
    {
        if (!outputIsConsole || ::GetConsoleCursorInfo(outputHandle(), &savedCursor) == 0) {
            return;
        }
        cursorSaved = 1;
        handlerInstalled_ = ::SetConsoleCtrlHandler(restoreCursorOnInterrupt, TRUE) != 0;
    }

    ~CursorLookKept()
    {
        if (cursorSaved != 0) {
            static_cast<void>(::SetConsoleCursorInfo(outputHandle(), &savedCursor));
            cursorSaved = 0;
        }
        if (handlerInstalled_) {
            static_cast<void>(::SetConsoleCtrlHandler(restoreCursorOnInterrupt, FALSE));
        }
    }

    CursorLookKept(const CursorLookKept&) = delete;
    CursorLookKept& operator=(const CursorLookKept&) = delete;

private:
    bool handlerInstalled_ = false;
};

// The key a virtual key code names; Ignored for a key the editor does not name.
KeyCode namedKeyOf(WORD virtualKey, int& functionNumber)
{
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) {
        functionNumber = virtualKey - VK_F1 + 1;
        return KeyCode::function;
    }
    switch (virtualKey) {
    case VK_LEFT: return KeyCode::left;
    case VK_RIGHT: return KeyCode::right;
    case VK_UP: return KeyCode::up;
    case VK_DOWN: return KeyCode::down;
    case VK_HOME: return KeyCode::home;
    case VK_END: return KeyCode::end;
    case VK_DELETE: return KeyCode::deleteKey;
    case VK_INSERT: return KeyCode::insert;
    case VK_PRIOR: return KeyCode::pageUp;
    case VK_NEXT: return KeyCode::pageDown;
    case VK_ESCAPE: return KeyCode::escape;
    case VK_RETURN: return KeyCode::enter;
    default: return KeyCode::ignored;
    }
}

ConsoleKeyEvent eventOf(const KEY_EVENT_RECORD& record)
{
    WORD virtualKey = record.wVirtualKeyCode;
    if (virtualKey == 0 && record.wVirtualScanCode != 0) {
        // Some consoles give only the scan code of a key.
        virtualKey = static_cast<WORD>(::MapVirtualKeyA(record.wVirtualScanCode, MAPVK_VSC_TO_VK_EX));
    }
    const DWORD state = record.dwControlKeyState;
    ConsoleKeyEvent event;
    event.character = static_cast<unsigned char>(record.uChar.AsciiChar);
    event.named = namedKeyOf(virtualKey, event.functionNumber);
    event.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    event.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    return event;
}

// The console's keyboard. A wait looks for input events every 25 ms, without a limit (keys come
// whole, so no key is ever partly received), and appends the keys pressed (a held key as often as
// it repeated). The console keeps its contents while the program is away: there is no stop and
// continue to come back from.
class ConsoleKeyboard final : public Keyboard {
public:
    Event wait(std::optional<std::chrono::milliseconds> /*limit*/, KeyboardInput& input) override
    {
        const HANDLE handle = inputHandle();
        INPUT_RECORD records[kEventsPerRead];
        DWORD count = 0;
        while (::PeekConsoleInputA(handle, records, 1, &count) != 0 && count == 0) {
            static_cast<void>(::WaitForSingleObject(handle, kPauseMilliseconds));
        }
        if (::ReadConsoleInputA(handle, records, kEventsPerRead, &count) == 0) {
            return Event::gone;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (records[i].EventType != KEY_EVENT || records[i].Event.KeyEvent.bKeyDown == FALSE) {
                continue;
            }
            const Key key = keyFromConsoleEvent(eventOf(records[i].Event.KeyEvent));
            const WORD repeats = records[i].Event.KeyEvent.wRepeatCount;
            input.keys.insert(input.keys.end(), repeats > 0 ? repeats : 1U, key);
        }
        return Event::input;
    }

    bool resumed() override { return false; }

    void beep() override { static_cast<void>(::Beep(kBeepFrequency, kBeepMilliseconds)); }
};

class Win32TerminalInput final : public TerminalInput {
public:
    // Asked once: the standard input handle does not change during the run, and a question to
    // the console for every answer would cost a round trip each (to the console host, or under
    // Wine to its server).
    bool isConsole() override
    {
        if (!console_) {
            DWORD mode = 0;
            console_ = ::GetConsoleMode(inputHandle(), &mode) != 0;
        }
        return *console_;
    }

    std::optional<std::string> readConsoleLine(Console& output, std::string_view prompt) override
    {
        switchProcessedInputOn();
        const CursorLookKept cursor(output.isTerminal());
        ConsoleKeyboard keyboard;
        return editLine(keyboard, output, prompt, unread_);
    }

private:
    std::optional<bool> console_;
    // Keys read after the one that ended a line: typed ahead, they belong to the next line.
    KeyboardInput unread_;
};

} // namespace

TerminalInput& standardTerminalInput()
{
    static Win32TerminalInput input;
    return input;
}

void enableInterruptKey()
{
    // With processed input on, Ctrl+C and Ctrl+Break are the system's and end the run.
    switchProcessedInputOn();
}

} // namespace pathmend
