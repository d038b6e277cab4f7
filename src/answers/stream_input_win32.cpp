// Standard input's blocks on Windows: _read on descriptor 0, in binary mode (set up at start-up),
// so CR LF and Ctrl+Z arrive as the bytes they are.
#include "answers/stream_input.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <io.h>

namespace pathmend {

namespace {

class StandardInputReader final : public BlockReader {
public:
    std::size_t readBlock(std::span<unsigned char> buffer) override
    {
        const auto chunk = static_cast<unsigned int>(buffer.size() < INT_MAX ? buffer.size() : INT_MAX);
        const int got = _read(0, buffer.data(), chunk);
        // A pipe whose writer has gone reads as its end, not as a failure, and so does a standard
        // input that is missing or no usable handle (a process started with it closed).
        if (got < 0 && errno != EPIPE && errno != EBADF && errno != EINVAL) {
            failure_ = std::strerror(errno);
        }
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    std::string_view failure() const override { return failure_; }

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
