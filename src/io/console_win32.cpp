// Standard output on Windows. A console is told by its console mode (the null device passes
// _isatty but has no console mode); bytes go out unchanged in the console's code page, so the
// rule line is the raw byte 0xC4. Output to a file or pipe is collected in a large buffer and
// leaves in few system calls; output to a console leaves at once so the user sees it.
#include "io/console.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace pathmend {

namespace {

constexpr int kDefaultWidth = 80;
constexpr std::size_t kStreamBufferSize = std::size_t{64} * 1024;
constexpr DWORD kLargestWrite = DWORD{1} << 30U;

HANDLE outputHandle()
{
    return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

bool isConsoleHandle(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Writes every byte; a failure drops the rest silently, since a failed write to standard output
// is never reported.
void writeAll(const char* data, std::size_t size)
{
    const HANDLE handle = outputHandle();
    while (size > 0) {
        const DWORD chunk = size < kLargestWrite ? static_cast<DWORD>(size) : kLargestWrite;
        DWORD written = 0;
        if (::WriteFile(handle, data, chunk, &written, nullptr) == 0 || written == 0) {
            return;
        }
        data += written;
        size -= written;
    }
}

class Win32StandardOutput final : public Console {
public:
    Win32StandardOutput()
        : console_(isConsoleHandle(outputHandle()))
    {
    }

    ~Win32StandardOutput() override { flush(); }

    Win32StandardOutput(const Win32StandardOutput&) = delete;
    Win32StandardOutput& operator=(const Win32StandardOutput&) = delete;

    bool isTerminal() const override { return console_; }
    // The console shows each byte by its 8-bit code page, never as UTF-8.
    bool isUtf8() const override { return false; }

    int width() override
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(outputHandle(), &info) == 0 || info.dwSize.X <= 0) {
            return kDefaultWidth;
        }
        return info.dwSize.X;
    }

    // Places the cursor in the given column (counted from 1) of its current row.
    // Not yet declared by Console: the line writers still move the cursor with a control
    // sequence, and are switched over to this call when the interface gains it.
    void moveToColumn(int column)
    {
        const HANDLE handle = outputHandle();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (column < 1 || ::GetConsoleScreenBufferInfo(handle, &info) == 0 || column > info.dwSize.X) {
            return;
        }
        const COORD place{static_cast<SHORT>(column - 1), info.dwCursorPosition.Y};
        static_cast<void>(::SetConsoleCursorPosition(handle, place));
    }

    void write(std::string_view bytes) override
    {
        if (console_) {
            writeAll(bytes.data(), bytes.size());
            return;
        }
        if (bytes.size() > kStreamBufferSize - used_) {
            flush();
            if (bytes.size() >= kStreamBufferSize) {
                writeAll(bytes.data(), bytes.size());
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    void flush() override
    {
        if (used_ > 0) {
            writeAll(buffer_.data(), used_);
            used_ = 0;
        }
    }

private:
    bool console_;
    std::array<char, kStreamBufferSize> buffer_{};
    std::size_t used_ = 0;
};

// True when the descriptor has no usable system handle behind it.
bool isClosed(int fd)
{
    const intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2 || handle == 0;
}

} // namespace

void reserveStandardStreams()
{
    // The C runtime keeps descriptors 0 to 2 for the standard streams even when the process got
    // none, so no file can take their numbers; a missing one is still put on the null device so
    // that reads end and writes vanish as they would there.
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

Console& standardOutput()
{
    static Win32StandardOutput output;
    return output;
}

} // namespace pathmend
