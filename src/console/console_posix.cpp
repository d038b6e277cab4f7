// Standard output's system calls on a POSIX system: a terminal is told by isatty, its width read
// with TIOCGWINSZ, and its drawing sent as control sequences in one write.
#include "console/console.h"

#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pathmend {

namespace {

// The locale in force: the process set-up takes it from the environment when a terminal is
// involved, and a redirected run keeps the "C" locale.
bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Retries after interruptions; a failure drops the rest. SIGPIPE is ignored (process set-up),
// so a reader that has gone shows as EPIPE.
OutputFailure writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                return {OutputFailure::Kind::readerGone, {}};
            }
            return {OutputFailure::Kind::failed, std::strerror(errno)};
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

int width()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

void draw(const Drawing& drawing)
{
    const std::string bytes = controlSequences(drawing);
    static_cast<void>(writeAll(bytes.data(), bytes.size()));
}

} // namespace

OutputDevice standardOutputDevice()
{
    return OutputDevice{.terminal = ::isatty(STDOUT_FILENO) == 1,
                        .utf8 = localeIsUtf8(),
                        .drawsEveryHighByte = false,
                        .writeAll = writeAll,
                        .writeText = writeAll,
                        .width = width,
                        .draw = draw};
}

} // namespace pathmend
