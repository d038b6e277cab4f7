// Standard output on a POSIX system. Output to a file or pipe is collected in a large buffer and
// leaves in few system calls; output to a terminal leaves at once so the user sees it.
#include "console/console.h"

#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/buffered_output.h"

namespace pathmend {

namespace {

constexpr int kDefaultWidth = 80;

// The locale in force: the process set-up takes it from the environment when a terminal is
// involved, and a redirected run keeps the "C" locale.
bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Writes every byte, retrying after interruptions; a failure drops the rest silently, since a
// failed write to standard output is never reported.
void writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

class PosixStandardOutput final : public Console {
public:
    PosixStandardOutput()
        : terminal_(::isatty(STDOUT_FILENO) == 1)
        , utf8_(localeIsUtf8())
    {
    }

    ~PosixStandardOutput() override { flush(); }

    PosixStandardOutput(const PosixStandardOutput&) = delete;
    PosixStandardOutput& operator=(const PosixStandardOutput&) = delete;

    bool isTerminal() const override { return terminal_; }
    bool isUtf8() const override { return utf8_; }

    int width() override
    {
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
            return kDefaultWidth;
        }
        return size.ws_col;
    }

    void write(std::string_view bytes) override
    {
        if (terminal_) {
            writeAll(bytes.data(), bytes.size());
            return;
        }
        buffered_.write(bytes);
    }

    void moveToColumn(int column) override
    {
        if (terminal_) {
            write("\x1B[" + std::to_string(column) + "G");
        }
    }

    void flush() override { buffered_.flush(); }

private:
    bool terminal_;
    bool utf8_;
    BufferedOutput buffered_{writeAll};
};

} // namespace

Console& standardOutput()
{
    static PosixStandardOutput output;
    return output;
}

} // namespace pathmend
