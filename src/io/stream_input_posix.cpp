// Block reads from standard input on POSIX: read(2), retried after an interruption.
#include "io/stream_input.h"

#include <cerrno>
#include <unistd.h>

namespace pathmend {

std::int64_t StreamSource::readBlock(int fd, unsigned char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

} // namespace pathmend
