// Standard error on POSIX: write(2), isatty(3) and the TIOCGWINSZ request.
#include "console/error_output.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pathmend {

void writeStandardError(std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size);
        // An interrupted call has taken no bytes, so the same range is tried again. errno is read
        // only after a negative result, since success leaves an old value in it.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int standardErrorWidth()
{
    winsize size{};
    // The request can succeed and still report 0 columns, which counts as unreadable too.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

void writeStandardErrorText(std::string_view text)
{
    writeStandardError(text);
}

} // namespace pathmend
