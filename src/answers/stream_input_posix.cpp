// Standard input's blocks on POSIX: read(2) on descriptor 0, tried again when a signal interrupts it
// (unless it is an interrupt that a batch run notes).
#include "answers/stream_input.h"

#include "process/interrupt_flag.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pathmend {

namespace {

class StandardInputReader final : public BlockReader {
public:
    std::size_t readBlock(std::span<unsigned char> buffer) override
    {
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got > 0) {
                return static_cast<std::size_t>(got);
            }
            // A run that notes interrupts stops waiting at one; any other signal only interrupts.
            if (got < 0 && errno == EINTR && caughtInterrupt() == 0) {
                continue;
            }
            if (got < 0) {
                failure_ = std::strerror(errno);
            }
            return 0;
        }
    }

    std::string_view failure() const override { return failure_; }

    bool readyWithoutWaiting() override
    {
        struct stat status {};
        if (::fstat(STDIN_FILENO, &status) != 0 || S_ISREG(status.st_mode)) {
            return true;
        }
        pollfd waiting{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

private:
    std::string failure_;
};

} // namespace

BlockReader& standardInputReader()
{
    static StandardInputReader reader;
    return reader;
}

} // namespace pathmend
