// Standard input as a POSIX terminal, and the driver of the editor session on it: raw mode for
// the time of one edit, bytes read in blocks and handed to the session, its redraws written.
// The terminal's modes come back on every way out of an edit, an ending signal included.
#include "terminal/terminal_input.h"

#include <cerrno>
#include <csignal>
#include <cwchar>
#include <poll.h>
#include <chrono>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/editor_session.h"

namespace pathmend {

namespace {

constexpr std::size_t kReadBlockSize = 4096;
constexpr char kShowCursor[] = "\x1B[?25h";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What the signal handlers restore. Set before they are installed and only read by them.
termios savedModes{};
volatile std::sig_atomic_t showCursorOnExit = 0;

extern "C" void restoreTerminalAndEnd(int signalNumber)
{
    // Only async-signal-safe calls here.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    if (showCursorOnExit != 0) {
        const ssize_t ignored = ::write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
        static_cast<void>(ignored);
    }
    static_cast<void>(::signal(signalNumber, SIG_DFL));
    static_cast<void>(::raise(signalNumber));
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

// Raw mode on standard input for the life of the object, with handlers that restore the saved
// modes should an ending signal arrive meanwhile.
class RawModeSession {
public:
    explicit RawModeSession(bool outputIsTerminal)
    {
        if (::tcgetattr(STDIN_FILENO, &savedModes) != 0) {
            return;
        }
        showCursorOnExit = outputIsTerminal ? 1 : 0;
        installHandlers();
        const termios raw = rawModes(savedModes);
        // TCSANOW, not TCSAFLUSH: keys typed ahead stay queued for this edit.
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
            restoreHandlers();
            return;
        }
        active_ = true;
    }

    ~RawModeSession() { end(); }

    RawModeSession(const RawModeSession&) = delete;
    RawModeSession& operator=(const RawModeSession&) = delete;

    bool active() const { return active_; }

    void end()
    {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
            restoreHandlers();
            active_ = false;
        }
    }

private:
    void installHandlers()
    {
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : kEndingSignals) {
            sigaddset(&action.sa_mask, signalNumber);
        }
        for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
            installed_[i] = false;
            if (::sigaction(kEndingSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) {
                continue; // a signal the user chose to ignore stays ignored
            }
            installed_[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
        }
    }

    void restoreHandlers()
    {
        for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
            if (installed_[i]) {
                ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
            }
        }
    }

    bool active_ = false;
    struct sigaction previous_[kEndingSignalCount] {};
    bool installed_[kEndingSignalCount] = {};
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

// The echo goes to a file, but the beep is for the person at the keyboard.
void beepOnTerminal()
{
    const ssize_t ignored = ::write(STDIN_FILENO, "\a", 1);
    static_cast<void>(ignored);
}

void show(Console& output, const EditorOutput& shown)
{
    for (std::size_t i = 0; i < shown.beeps; ++i) {
        beepOnTerminal();
    }
    if (!shown.bytes.empty()) {
        output.write(shown.bytes);
        output.flush();
    }
}

std::size_t currentWidth(Console& output)
{
    const int width = output.width();
    return width > 0 ? static_cast<std::size_t>(width) : 1;
}

enum class Wait { bytes, quiet, terminalGone };

// Waits for the next input, at most `limit` when one is given; what was read is appended to
// `unread`.
Wait waitForInput(std::optional<std::chrono::milliseconds> limit, std::string& unread)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int timeout = limit ? static_cast<int>(limit->count()) : -1;
    int ready = 0;
    do {
        ready = ::poll(&input, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return Wait::quiet;
    }
    char block[kReadBlockSize];
    const ssize_t count = ready < 0 ? -1 : ::read(STDIN_FILENO, block, sizeof block);
    if (count > 0) {
        unread.append(block, static_cast<std::size_t>(count));
        return Wait::bytes;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return Wait::bytes;
    }
    return Wait::terminalGone;
}

// The terminal was closed: the run ends as a hangup ends it, with nothing stored.
[[noreturn]] void endAsHungUp(RawModeSession& session)
{
    session.end();
    static_cast<void>(::signal(SIGHUP, SIG_DFL));
    static_cast<void>(::raise(SIGHUP));
    ::_exit(128 + SIGHUP);
}

// One edit: the session fed with what the keyboard sends until the line ends. Bytes read after
// the line's ending key stay in `unread` for the next edit.
std::string editLine(Console& output, std::size_t promptWidth, std::string& unread, RawModeSession& rawMode)
{
    const ScreenShape shape{.width = currentWidth(output),
                            .promptWidth = promptWidth,
                            .terminal = output.isTerminal(),
                            .utf8 = output.isUtf8(),
                            .columnsOf = characterColumns};
    EditorSession session(shape);
    show(output, EditorOutput{.bytes = session.start()});
    while (!session.finished()) {
        if (unread.empty()) {
            output.flush();
            const Wait wait = waitForInput(session.waitLimit(), unread);
            if (wait == Wait::terminalGone) {
                session.inputGone();
                endAsHungUp(rawMode);
            }
            if (wait == Wait::quiet) {
                session.resize(currentWidth(output));
                show(output, session.inputWentQuiet());
                continue;
            }
        }
        session.resize(currentWidth(output));
        const EditorOutput shown = session.applyBytes(unread);
        unread.erase(0, shown.used);
        show(output, shown);
    }
    return *session.answer();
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

    std::optional<std::string> readConsoleLine(Console& output, std::size_t promptWidth) override
    {
        RawModeSession rawMode(output.isTerminal());
        if (!rawMode.active()) {
            return std::nullopt;
        }
        return editLine(output, promptWidth, unread_, rawMode);
    }

private:
    // Bytes read after the key that ended a line: typed ahead, they belong to the next line.
    std::string unread_;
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
