// Standard input as a Windows console: tells whether it is one (by its console mode, which a
// file, a pipe or the null device does not have) and lets Ctrl+C reach the system.
#include "io/terminal_input.h"

#include <windows.h>

namespace pathmend {

namespace {

HANDLE inputHandle()
{
    return ::GetStdHandle(STD_INPUT_HANDLE);
}

class Win32TerminalInput final : public TerminalInput {
public:
    bool isConsole() override
    {
        DWORD mode = 0;
        return ::GetConsoleMode(inputHandle(), &mode) != 0;
    }

    std::optional<std::string> readConsoleLine(Console& output) override
    {
        static_cast<void>(output);
        // Interactive editing: built on the shared editor session (pending)
        return std::nullopt;
    }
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
    const HANDLE handle = inputHandle();
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode) != 0 && (mode & ENABLE_PROCESSED_INPUT) == 0) {
        static_cast<void>(::SetConsoleMode(handle, mode | ENABLE_PROCESSED_INPUT));
    }
}

} // namespace pathmend
