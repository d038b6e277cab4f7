// Noted interrupts on Windows: a console control handler that stores Ctrl+C and Ctrl+Break and
// lets the run go on to the end of its model.
#include "process/interrupt_flag.h"

#include <atomic>
#include <windows.h>

namespace pathmend {

namespace {

std::atomic<int> noted{0};
std::atomic<bool> noting{false};

// The status Windows gives a process that Ctrl+C or Ctrl+Break ended.
constexpr UINT kInterruptedStatus = 0xC000013AU;

BOOL WINAPI noteControlEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    int none = 0;
    noted.compare_exchange_strong(none, static_cast<int>(event) + 1);
    return TRUE;
}

} // namespace

void catchInterrupts()
{
    noting.store(true);
    static_cast<void>(::SetConsoleCtrlHandler(noteControlEvent, TRUE));
}

bool noteHeldInterrupt(int caught)
{
    if (!noting.load()) {
        return false;
    }
    int none = 0;
    noted.compare_exchange_strong(none, caught);
    return true;
}

int caughtInterrupt()
{
    return noted.load();
}

void endByInterrupt(int /*caught*/)
{
    ::ExitProcess(kInterruptedStatus);
}

} // namespace pathmend
