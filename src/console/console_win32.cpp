// Standard output on Windows. A console is told by its console mode (the null device passes
// _isatty but has no console mode); bytes go out unchanged in the console's code page, so the
// rule line is the raw byte 0xC4. The cursor is placed with the console's own calls: a Windows
// console is never sent a control sequence. Output to a file or pipe is collected in a large
// buffer; output to a console leaves at once so the user sees it.
#include "console/console.h"

#include <windows.h>

#include "console/buffered_output.h"

namespace pathmend {

namespace {

constexpr int kDefaultWidth = 80;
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
    // No virtual-terminal mode is switched on: the console acts only on C0 controls and draws
    // DEL and bytes 128 to 255 as its code page's letters (Ç, ü, é in code page 437).
    bool drawsEveryHighByte() const override { return console_; }

    int width() override
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(outputHandle(), &info) == 0 || info.dwSize.X <= 0) {
            return kDefaultWidth;
        }
        return info.dwSize.X;
    }

    void write(std::string_view bytes) override
    {
        if (console_) {
            writeAll(bytes.data(), bytes.size());
            return;
        }
        buffered_.write(bytes);
    }

    void moveToColumn(int column) override
    {
        const HANDLE handle = outputHandle();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!console_ || ::GetConsoleScreenBufferInfo(handle, &info) == 0) {
            return;
        }
        const COORD place{static_cast<SHORT>(column - 1), info.dwCursorPosition.Y};
        static_cast<void>(::SetConsoleCursorPosition(handle, place));
    }

    void flush() override { buffered_.flush(); }

private:
    bool console_;
    BufferedOutput buffered_{writeAll};
};

} // namespace

Console& standardOutput()
{
    static Win32StandardOutput output;
    return output;
}

} // namespace pathmend
