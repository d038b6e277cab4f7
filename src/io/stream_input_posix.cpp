// Standard input's blocks on POSIX: read(2) on descriptor 0, tried again when a signal interrupts it.
#include "io/stream_input.h"

#include <cerrno>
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
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return 0;
        }
    }
};

} // namespace

BlockReader& standardInputReader()
{
    static StandardInputReader reader;
    return reader;
}

} // namespace pathmend
