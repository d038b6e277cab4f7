// Standard input as a POSIX terminal, the keyboard of the edit loop: raw mode for the time of one
// edit, bytes read in blocks. The terminal's modes and cursor come back on every way out of an
// edit, any signal that ends the process included, and for the time of a stop; after the
// continue the edit takes the terminal back.
#include "terminal/terminal_input.h"

#include <cerrno>
#include <csignal>
#include <cwchar>
#include <fcntl.h>
#include <poll.h>
#include <chrono>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "process/signal_lists.h"
#include "terminal/edit_loop.h"

namespace pathmend {

namespace {

constexpr std::size_t kReadBlockSize = 4096;
constexpr char kShowCursor[] = "\x1B[?25h";

// What the signal handlers use. Set before the handlers are installed; the handlers only read
// the modes and the descriptor, and only set the flag.
termios savedModes{};
volatile std::sig_atomic_t showCursorOnExit = 0;
volatile std::sig_atomic_t continuedFlag = 0;
int wakeUpWriteEnd = -1;

// The terminal as it was before the edit, the cursor shown. Only async-signal-safe calls.
void restoreTerminal()
{
    // A process in the background that sets the terminal's modes is sent SIGTTOU, which would
    // stop it before the modes are back; with the signal held, the modes are set.
    sigset_t terminalOutput;
    sigset_t maskBefore;
    sigemptyset(&terminalOutput);
    sigaddset(&terminalOutput, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &terminalOutput, &maskBefore);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    ::sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
    if (showCursorOnExit != 0) {
        const ssize_t ignored = ::write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
        static_cast<void>(ignored);
    }
}

void takeDefaultAction(int signalNumber)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    static_cast<void>(::raise(signalNumber));
}

// For a signal whose default action ends the process: the terminal comes back first, then the
// signal takes that action (the raised signal is held until the handler returns; a fault then
// ends the process at the faulting instruction, with its core dump).
extern "C" void restoreTerminalAndEnd(int signalNumber)
{
    restoreTerminal();
    takeDefaultAction(signalNumber);
}

// Tells the edit loop that the program was continued: the flag, and a byte on the wake-up pipe
// should the loop be about to wait.
void noteContinued()
{
    continuedFlag = 1;
    if (wakeUpWriteEnd >= 0) {
        const ssize_t ignored = ::write(wakeUpWriteEnd, "c", 1);
        static_cast<void>(ignored);
    }
}

extern "C" void noteContinuedSignal(int /*signalNumber*/)
{
    const int savedErrno = errno;
    noteContinued();
    errno = savedErrno;
}

// A stop (the stop key sent from outside, or a read from or a write to the terminal in the
// background): the terminal comes back, the process stops for real, and once continued the
// handler is put back and the edit loop told to take the terminal again and redraw.
extern "C" void restoreTerminalAndStop(int signalNumber)
{
    const int savedErrno = errno;
    restoreTerminal();
    struct sigaction ours {};
    ::sigaction(signalNumber, nullptr, &ours);
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &stopSignal, nullptr);
    takeDefaultAction(signalNumber); // stops here until continued
    ::sigaction(signalNumber, &ours, nullptr);
    noteContinued();
    errno = savedErrno;
}

// A signal and the handler it gets for the time of an edit.
struct CaughtSignal {
    int number = 0;
    void (*handler)(int) = nullptr;
};

const std::vector<CaughtSignal>& caughtSignals()
{
    static const std::vector<CaughtSignal> caught = [] {
        // Those that the program's set-up ignores (a broken pipe, the file size limit) or that
        // the user chose to ignore are left as they are when the handlers are installed.
        std::vector<CaughtSignal> list;
        for (const auto* ending : {&signal_lists::endingSignals(), &signal_lists::faultSignals()}) {
            for (const int number : *ending) {
                list.push_back({number, restoreTerminalAndEnd});
            }
        }
        for (const int number : signal_lists::stoppingSignals()) {
            list.push_back({number, restoreTerminalAndStop});
        }
        list.push_back({SIGCONT, noteContinuedSignal});
        return list;
    }();
    return caught;
}

// The read end of a pipe a continued process writes a byte to, so that a wait for input that
// began just before the continue still ends. Made once; -1 when it could not be made (the wait
// then sees the continue by the interrupted poll alone).
int wakeUpReadEnd()
{
    static const int readEnd = [] {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            return -1;
        }
        for (const int end : ends) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
        wakeUpWriteEnd = ends[1];
        return ends[0];
    }();
    return readEnd;
}

// Clears the note that the program was continued; true when there was one. The flag is cleared
// before the pipe is drained: a continue in between leaves the flag set (one more redraw), never
// a byte on the pipe with the flag clear, which would end every wait at once.
bool takeContinued()
{
    const bool continued = continuedFlag != 0;
    continuedFlag = 0;
    char drained[64];
    const int readEnd = wakeUpReadEnd();
    while (readEnd >= 0 && ::read(readEnd, drained, sizeof drained) > 0) {
    }
    return continued;
}

termios rawModes(const termios& saved)
{
    termios raw = saved;
    // Enter arrives as CR and Ctrl+J as LF; Ctrl+S and Ctrl+Q are keys, not flow control; all
    // eight bits of every byte are kept.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // The interrupt key still ends the run; quit and suspend become ignored keys.
    raw.c_lflag |= ISIG;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Standard input in raw mode for the life of the object, with handlers that restore the saved
// modes should a signal end or stop the process meanwhile: the keyboard of one edit.
class RawModeKeyboard final : public Keyboard {
public:
    explicit RawModeKeyboard(bool outputIsTerminal)
    {
        if (::tcgetattr(STDIN_FILENO, &savedModes) != 0) {
            return;
        }
        showCursorOnExit = outputIsTerminal ? 1 : 0;
        raw_ = rawModes(savedModes);
        static_cast<void>(takeContinued());
        installHandlers();
        // TCSANOW, not TCSAFLUSH: keys typed ahead stay queued for this edit.
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_) != 0) {
            restoreHandlers();
            return;
        }
        active_ = true;
    }

    ~RawModeKeyboard() override { end(); }

    RawModeKeyboard(const RawModeKeyboard&) = delete;
    RawModeKeyboard& operator=(const RawModeKeyboard&) = delete;

    bool active() const { return active_; }

    // A continue after a stop ends the wait at once; a closed terminal ends the run.
    Event wait(std::optional<std::chrono::milliseconds> limit, KeyboardInput& input) override
    {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeUpReadEnd(), POLLIN, 0}};
        const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
        const int timeout = limit ? static_cast<int>(limit->count()) : -1;
        int ready = 0;
        do {
            if (continuedFlag != 0) {
                return Event::resumed;
            }
            ready = ::poll(watched, count, timeout);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            return Event::quiet;
        }
        if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return Event::resumed; // only the wake-up pipe has something
        }
        char block[kReadBlockSize];
        const ssize_t received = ready < 0 ? -1 : ::read(STDIN_FILENO, block, sizeof block);
        if (received > 0) {
            input.bytes.append(block, static_cast<std::size_t>(received));
            return Event::input;
        }
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) {
            return Event::input;
        }
        endAsHungUp();
    }

    // Raw mode again after the process was stopped and continued (the modes were restored for
    // the time of the stop).
    bool resumed() override
    {
        if (continuedFlag == 0) {
            return false;
        }
        static_cast<void>(takeContinued());
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_);
        return true;
    }

    // The echo goes to a file, but the beep is for the person at the keyboard.
    void beep() override
    {
        const ssize_t ignored = ::write(STDIN_FILENO, "\a", 1);
        static_cast<void>(ignored);
    }

private:
    struct Installed {
        int number = 0;
        struct sigaction previous {};
    };

    void end()
    {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
            restoreHandlers();
            active_ = false;
        }
    }

    // The terminal was closed: the run ends as a hangup ends it, with nothing stored.
    [[noreturn]] void endAsHungUp()
    {
        end();
        static_cast<void>(::signal(SIGHUP, SIG_DFL));
        static_cast<void>(::raise(SIGHUP));
        ::_exit(128 + SIGHUP);
    }

    void installHandlers()
    {
        wakeUpReadEnd();
        const std::vector<CaughtSignal>& caught = caughtSignals();
        struct sigaction action {};
        // While one handler runs the others wait; stopped and continued system calls go on.
        sigemptyset(&action.sa_mask);
        for (const CaughtSignal& signal : caught) {
            sigaddset(&action.sa_mask, signal.number);
        }
        action.sa_flags = SA_RESTART;
        installed_.clear();
        installed_.reserve(caught.size());
        for (const CaughtSignal& signal : caught) {
            Installed entry{.number = signal.number, .previous = {}};
            if (::sigaction(signal.number, nullptr, &entry.previous) != 0 || entry.previous.sa_handler == SIG_IGN) {
                continue; // a signal that is ignored stays ignored
            }
            action.sa_handler = signal.handler;
            if (::sigaction(signal.number, &action, nullptr) == 0) {
                installed_.push_back(entry);
            }
        }
    }

    void restoreHandlers()
    {
        for (const Installed& entry : installed_) {
            ::sigaction(entry.number, &entry.previous, nullptr);
        }
        installed_.clear();
    }

    bool active_ = false;
    termios raw_{};
    std::vector<Installed> installed_;
};

// Columns the terminal gives a multibyte character in the current locale.
int characterColumns(std::string_view character)
{
    wchar_t wide = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wide, character.data(), character.size(), &state) != character.size()) {
        return 1;
    }
    const int columns = ::wcwidth(wide);
    return columns < 0 ? 1 : columns;
}

class PosixTerminalInput final : public TerminalInput {
public:
    bool isConsole() override
    {
        // Only a character device can be a terminal, and what standard input is never changes
        // during the run (the program does not replace it): a file or pipe is told once, by its
        // type, and then answered without a system call, which keeps redirected runs over
        // millions of skins cheap. A character device is asked every time.
        if (!standardInputType_) {
            struct stat info {};
            standardInputType_ = ::fstat(STDIN_FILENO, &info) == 0 ? info.st_mode & S_IFMT : 0;
        }
        if (*standardInputType_ != S_IFCHR) {
            return false;
        }
        termios modes{};
        return ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &modes) == 0;
    }

    std::optional<std::string> readConsoleLine(Console& output, std::string_view prompt) override
    {
        RawModeKeyboard keyboard(output.isTerminal());
        if (!keyboard.active()) {
            return std::nullopt;
        }
        return editLine(keyboard, output, prompt, unread_, characterColumns);
    }

private:
    // Bytes read after the key that ended a line: typed ahead, they belong to the next line.
    KeyboardInput unread_;
    std::optional<mode_t> standardInputType_;
};

} // namespace

TerminalInput& standardTerminalInput()
{
    static PosixTerminalInput input;
    return input;
}

void enableInterruptKey()
{
    termios modes{};
    if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ISIG) == 0) {
        modes.c_lflag |= ISIG;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
}

} // namespace pathmend
