// Standard input as a POSIX terminal, and the driver of the line editor on it: raw mode for the
// time of one edit, bytes read in blocks and decoded into keys, each key applied to the line and
// its redraw written in one piece. The terminal's modes come back on every way out of an edit,
// an ending signal included.
#include "terminal/terminal_input.h"

#include <cerrno>
#include <csignal>
#include <cwchar>
#include <poll.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/line_render.h"

namespace pathmend {

namespace {

// How long the bytes of one key sequence may be apart; an ESC with nothing after it for this
// long is the Esc key.
constexpr int kEscapeDelayMs = 50;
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

// What the keys of one block must show. To a terminal it is one redraw for all of them,
// which keeps a long paste from redrawing the tail once per byte; to a file or pipe it is
// each key's echo in turn, as typed.
class Refresh {
public:
    Refresh(LineState start, const ScreenShape& shape)
        : start_(std::move(start))
        , shape_(shape)
    {
    }

    void add(const LineState& before, const LineState& after, const EditStep& step)
    {
        if (shape_.terminal) {
            combined_ = combineSteps(combined_, step);
            return;
        }
        fileEcho_ += renderStep(before, after, step, shape_);
        if (step.beep) {
            beepOnTerminal();
        }
    }

    std::string bytes(const LineState& end) const
    {
        return shape_.terminal ? renderStep(start_, end, combined_, shape_) : fileEcho_;
    }

    const ScreenShape& shape() const { return shape_; }

private:
    LineState start_;
    ScreenShape shape_;
    EditStep combined_;
    std::string fileEcho_;
};

// One edit: keys in, redraws out, until a line-ending key.
class EditSession {
public:
    EditSession(Console& output, std::size_t promptWidth, std::string& unread)
        : output_(output)
        , promptWidth_(promptWidth)
        , unread_(unread)
        , decoder_(output.isUtf8())
        , editor_(output.isUtf8())
    {
    }

    std::optional<std::string> run(RawModeSession& session)
    {
        send(renderStart(editor_.state(), currentShape()));
        while (true) {
            if (unread_.empty()) {
                const Wait wait = waitForInput();
                if (wait == Wait::terminalGone) {
                    endAsHungUp(session);
                    return std::nullopt;
                }
                if (wait == Wait::quiet) {
                    std::vector<Key> keys;
                    decoder_.timeOut(keys);
                    if (applyBlock(keys)) {
                        return editor_.state().text;
                    }
                    continue;
                }
            }
            if (applyBlock({})) {
                return editor_.state().text;
            }
        }
    }

private:
    enum class Wait { bytes, quiet, terminalGone };

    ScreenShape currentShape()
    {
        const int width = output_.width();
        ScreenShape shape;
        shape.width = width > 0 ? static_cast<std::size_t>(width) : 1;
        shape.promptWidth = promptWidth_;
        shape.terminal = output_.isTerminal();
        shape.utf8 = output_.isUtf8();
        shape.columnsOf = characterColumns;
        return shape;
    }

    // Waits without a time limit for the next key, or at most the escape delay while a key is
    // only partly received.
    Wait waitForInput()
    {
        output_.flush();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int timeout = decoder_.pending() ? kEscapeDelayMs : -1;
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
            unread_.append(block, static_cast<std::size_t>(count));
            return Wait::bytes;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            return Wait::bytes;
        }
        return Wait::terminalGone;
    }

    // Applies the keys the escape delay completed, if any, then the bytes read so far, and
    // shows the result in one write. True when the line ended; the bytes after its ending key
    // stay unread for the next edit.
    bool applyBlock(const std::vector<Key>& timedOutKeys)
    {
        Refresh refresh(editor_.state(), currentShape());
        bool done = applyKeys(timedOutKeys, refresh);
        std::vector<Key> keys;
        std::size_t used = 0;
        while (used < unread_.size() && !done) {
            keys.clear();
            decoder_.feed(static_cast<unsigned char>(unread_[used++]), keys);
            done = applyKeys(keys, refresh);
        }
        unread_.erase(0, used);
        send(refresh.bytes(editor_.state()));
        return done;
    }

    bool applyKeys(const std::vector<Key>& keys, Refresh& refresh)
    {
        for (const Key& key : keys) {
            const LineState before = editor_.state();
            const EditStep step = editor_.apply(key, refresh.shape().width);
            refresh.add(before, editor_.state(), step);
            if (step.done) {
                return true;
            }
        }
        return false;
    }

    void send(const std::string& bytes)
    {
        if (!bytes.empty()) {
            output_.write(bytes);
            output_.flush();
        }
    }

    // The terminal was closed: the run ends as a hangup ends it, with nothing stored.
    static void endAsHungUp(RawModeSession& session)
    {
        session.end();
        static_cast<void>(::signal(SIGHUP, SIG_DFL));
        static_cast<void>(::raise(SIGHUP));
        ::_exit(128 + SIGHUP);
    }

    Console& output_;
    std::size_t promptWidth_;
    std::string& unread_;
    KeyDecoder decoder_;
    LineEditor editor_;
};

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

    std::optional<std::string> readConsoleLine(Console& output) override
    {
        return readConsoleLineAfterPrompt(output, 0);
    }

    std::optional<std::string> readConsoleLineAfterPrompt(Console& output, std::size_t promptWidth) override
    {
        RawModeSession session(output.isTerminal());
        if (!session.active()) {
            return std::nullopt;
        }
        EditSession edit(output, promptWidth, unread_);
        return edit.run(session);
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
