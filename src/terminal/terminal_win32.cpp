// Standard input as a Windows console, and the driver of the editor session on it: key events
// read with the console's own calls and handed to the session as keys, and its redraws carried out
// with the console's cursor calls, so that no control sequence is ever written to the console.
// The cursor is shown while a line is edited and gets back its visibility afterwards.
#include "terminal/terminal_input.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <windows.h>

#include "terminal/console_keys.h"
#include "terminal/editor_session.h"
#include "terminal/redraw_parts.h"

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

void beep()
{
    static_cast<void>(::Beep(kBeepFrequency, kBeepMilliseconds));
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

void showCursor()
{
    CONSOLE_CURSOR_INFO info{};
    if (::GetConsoleCursorInfo(outputHandle(), &info) != 0 && info.bVisible == FALSE) {
        info.bVisible = TRUE;
        static_cast<void>(::SetConsoleCursorInfo(outputHandle(), &info));
    }
}

// The cursor shown for the life of the object, then given back the look it had.
class CursorShownWhileEditing {
public:
    explicit CursorShownWhileEditing(bool outputIsConsole)
    {
        if (!outputIsConsole || ::GetConsoleCursorInfo(outputHandle(), &savedCursor) == 0) {
            return;
        }
        cursorSaved = 1;
        handlerInstalled_ = ::SetConsoleCtrlHandler(restoreCursorOnInterrupt, TRUE) != 0;
        showCursor();
    }

    ~CursorShownWhileEditing()
    {
        if (cursorSaved != 0) {
            static_cast<void>(::SetConsoleCursorInfo(outputHandle(), &savedCursor));
            cursorSaved = 0;
        }
        if (handlerInstalled_) {
            static_cast<void>(::SetConsoleCtrlHandler(restoreCursorOnInterrupt, FALSE));
        }
    }

    CursorShownWhileEditing(const CursorShownWhileEditing&) = delete;
    CursorShownWhileEditing& operator=(const CursorShownWhileEditing&) = delete;

private:
    bool handlerInstalled_ = false;
};

// Carries out the session's redraws on the console. The redraw counts on a terminal's pending
// wrap: after a character in the last column the cursor stays there until the next character.
// A console moves it to the next row at once, so after text that ends in the last column the
// cursor is first put back there before any move.
class ConsoleScreen {
public:
    explicit ConsoleScreen(Console& output)
        : output_(output)
    {
    }

    void show(const EditorOutput& shown)
    {
        for (std::size_t i = 0; i < shown.beeps; ++i) {
            beep();
        }
        if (shown.bytes.empty()) {
            return;
        }
        if (!output_.isTerminal()) {
            output_.write(shown.bytes);
            output_.flush();
            return;
        }
        for (const RedrawPart& part : splitRedraw(shown.bytes)) {
            carryOut(part);
        }
    }

private:
    void carryOut(const RedrawPart& part)
    {
        switch (part.action) {
        case RedrawAction::text:
            output_.write(part.text);
            wrapPending_ = cursor().dwCursorPosition.X == 0;
            return;
        case RedrawAction::cursorUp:
            moveBy(0, -static_cast<long>(part.count));
            return;
        case RedrawAction::cursorRight:
            moveBy(static_cast<long>(part.count), 0);
            return;
        case RedrawAction::cursorLeft:
            moveBy(-static_cast<long>(part.count), 0);
            return;
        case RedrawAction::carriageReturn:
            settle();
            moveTo(0, cursor().dwCursorPosition.Y);
            return;
        case RedrawAction::lineFeed:
            // Written rather than placed, so that the console scrolls at the bottom row.
            settle();
            output_.write("\n");
            return;
        case RedrawAction::showCursor:
            showCursor();
            return;
        case RedrawAction::beep:
            beep();
            return;
        }
    }

    static CONSOLE_SCREEN_BUFFER_INFO cursor()
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        static_cast<void>(::GetConsoleScreenBufferInfo(outputHandle(), &info));
        return info;
    }

    static void moveTo(long column, long row)
    {
        const COORD place{static_cast<SHORT>(column), static_cast<SHORT>(row)};
        static_cast<void>(::SetConsoleCursorPosition(outputHandle(), place));
    }

    // Puts the cursor back in the last column of the row that text filled.
    void settle()
    {
        if (!wrapPending_) {
            return;
        }
        wrapPending_ = false;
        const CONSOLE_SCREEN_BUFFER_INFO info = cursor();
        if (info.dwCursorPosition.Y > 0) {
            moveTo(info.dwSize.X - 1, info.dwCursorPosition.Y - 1);
        }
    }

    void moveBy(long columns, long rows)
    {
        settle();
        const CONSOLE_SCREEN_BUFFER_INFO info = cursor();
        const long column = std::clamp(info.dwCursorPosition.X + columns, 0L, info.dwSize.X - 1L);
        const long row = std::clamp(info.dwCursorPosition.Y + rows, 0L, info.dwSize.Y - 1L);
        moveTo(column, row);
    }

    Console& output_;
    bool wrapPending_ = false;
};

NamedKey namedKeyOf(WORD virtualKey, int& functionNumber)
{
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) {
        functionNumber = virtualKey - VK_F1 + 1;
        return NamedKey::function;
    }
    switch (virtualKey) {
    case VK_LEFT:
        return NamedKey::left;
    case VK_RIGHT:
        return NamedKey::right;
    case VK_UP:
        return NamedKey::up;
    case VK_DOWN:
        return NamedKey::down;
    case VK_HOME:
        return NamedKey::home;
    case VK_END:
        return NamedKey::end;
    case VK_DELETE:
        return NamedKey::deleteKey;
    case VK_INSERT:
        return NamedKey::insert;
    case VK_PRIOR:
        return NamedKey::pageUp;
    case VK_NEXT:
        return NamedKey::pageDown;
    case VK_ESCAPE:
        return NamedKey::escape;
    case VK_RETURN:
        return NamedKey::enter;
    default:
        return NamedKey::none;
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

// Waits for input events, looking every 25 ms, and appends the keys pressed (a held key as often
// as it repeated). False when the console cannot be read.
bool readKeys(std::vector<Key>& keys)
{
    const HANDLE handle = inputHandle();
    INPUT_RECORD records[kEventsPerRead];
    DWORD count = 0;
    while (::PeekConsoleInputA(handle, records, 1, &count) != 0 && count == 0) {
        static_cast<void>(::WaitForSingleObject(handle, kPauseMilliseconds));
    }
    if (::ReadConsoleInputA(handle, records, kEventsPerRead, &count) == 0) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType != KEY_EVENT || records[i].Event.KeyEvent.bKeyDown == FALSE) {
            continue;
        }
        const Key key = keyFromConsoleEvent(eventOf(records[i].Event.KeyEvent));
        const WORD repeats = records[i].Event.KeyEvent.wRepeatCount;
        keys.insert(keys.end(), repeats > 0 ? repeats : 1U, key);
    }
    return true;
}

std::size_t currentWidth(Console& output)
{
    const int width = output.width();
    return width > 0 ? static_cast<std::size_t>(width) : 1;
}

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

    // The console keeps its contents while the program is away, so only the prompt's width is
    // needed here; there is no stop and continue to draw the prompt again after.
    std::optional<std::string> readConsoleLine(Console& output, std::string_view prompt) override
    {
        const std::size_t promptWidth = prompt.size();
        switchProcessedInputOn();
        const ScreenShape shape{
            .width = currentWidth(output), .promptWidth = promptWidth, .terminal = output.isTerminal(), .utf8 = false,
            .codePage = output.drawsEveryHighByte()};
        const CursorShownWhileEditing cursor(output.isTerminal());
        ConsoleScreen screen(output);
        EditorSession session(shape);
        screen.show(EditorOutput{.bytes = session.start()});
        while (!session.finished()) {
            if (unread_.empty() && !readKeys(unread_)) {
                session.inputGone();
                return std::nullopt;
            }
            session.resize(currentWidth(output));
            const EditorOutput shown = session.applyKeys(unread_);
            unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(shown.used));
            screen.show(shown);
        }
        return session.answer();
    }

private:
    std::optional<bool> console_;
    // Keys read after the one that ended a line: typed ahead, they belong to the next line.
    std::vector<Key> unread_;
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
