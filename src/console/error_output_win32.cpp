// Standard error on Windows: WriteFile on the standard error handle, and the console calls that
// tell a console from a file or pipe and read its width.
#include "console/error_output.h"

#include <windows.h>

#include "console/console_text_win32.h"

namespace pathmend {

void writeStandardError(std::string_view bytes)
{
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const DWORD piece = size > 0x10000000U ? 0x10000000U : static_cast<DWORD>(size);
        DWORD written = 0;
        if (::WriteFile(handle, data, piece, &written, nullptr) == 0 || written == 0) {
            return;
        }
        data += written;
        size -= written;
    }
}

void writeStandardErrorText(std::string_view text)
{
    if (standardErrorIsTerminal()) {
        static_cast<void>(writeConsoleText(::GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size()));
    } else {
        writeStandardError(text);
    }
}

bool standardErrorIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int standardErrorWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) != 0 && info.dwSize.X > 0) {
        return info.dwSize.X;
    }
    return 80;
}

} // namespace pathmend
