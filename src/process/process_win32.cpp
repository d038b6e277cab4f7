// Start-up settings on Windows: the standard streams made sure to be open and put in binary
// mode, so that CR LF is written as it is and input is read without newline translation or an
// end at Ctrl+Z. (The arguments and their wildcards are the program's own: io/command_line.h.)
#include "process/process.h"

#include "process/interrupt_flag.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace pathmend {

namespace {

// True when the descriptor has no usable system handle behind it.
bool isClosed(int fd)
{
    const std::intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2 || handle == 0;
}

// The C runtime keeps descriptors 0 to 2 for the standard streams even when the process got
// none, so no file can take their numbers; a missing one is still put on the null device so that
// reads end and writes vanish as they would there.
void reserveStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (!isClosed(fd)) {
            continue;
        }
        const int null = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
        if (null >= 0 && null != fd) {
            static_cast<void>(_dup2(null, fd));
            static_cast<void>(_close(null));
        }
        const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as integers
        static_cast<void>(::SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(fd))));
    }
}

} // namespace

void useOwnFileTable() {}

void setUpProcess()
{
    reserveStandardStreams();
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stderr), _O_BINARY));
}

namespace {

// What ends a console program on Windows is a console control event: Ctrl+C, Ctrl+Break, the
// console window closed, the user logging off or the system shutting down. While the table is
// rewritten, the handler below holds them back.
std::atomic<DWORD> heldEvent{0};
std::atomic<bool> holding{false};
HANDLE released = nullptr; // signalled when the hold ends

constexpr DWORD kNoEvent = 0xFFFFFFFFU;
// How long a close, log-off or shutdown may wait for the table: the system ends the process by
// itself after about five seconds.
constexpr DWORD kCloseWaitMs = 4500;
// The status Windows gives a process that Ctrl+C or Ctrl+Break ended.
constexpr UINT kInterruptedStatus = 0xC000013AU;

BOOL WINAPI holdControlEvent(DWORD event)
{
    if (!holding.load()) {
        return FALSE;
    }
    heldEvent.store(event);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE; // acted on when the hold ends
    }
    // The console is going away: the process ends when this returns, so wait for the table.
    if (released != nullptr) {
        static_cast<void>(::WaitForSingleObject(released, kCloseWaitMs));
    }
    return FALSE;
}

} // namespace

void holdEndingSignals()
{
    if (released == nullptr) {
        released = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    } else {
        static_cast<void>(::ResetEvent(released));
    }
    heldEvent.store(kNoEvent);
    holding.store(true);
    static_cast<void>(::SetConsoleCtrlHandler(holdControlEvent, TRUE));
}

void releaseEndingSignals()
{
    holding.store(false);
    static_cast<void>(::SetConsoleCtrlHandler(holdControlEvent, FALSE));
    if (released != nullptr) {
        static_cast<void>(::SetEvent(released));
    }
    const DWORD event = heldEvent.exchange(kNoEvent);
    // A run over many models that notes interrupts stops after this model instead.
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && noteHeldInterrupt(static_cast<int>(event) + 1)) {
        return;
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        std::fflush(nullptr);
        ::ExitProcess(kInterruptedStatus);
    }
}

} // namespace pathmend
