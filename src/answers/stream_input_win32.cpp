// Standard input's blocks on Windows: _read on descriptor 0, in binary mode (set up at start-up),
// so CR LF and Ctrl+Z arrive as the bytes they are.
#include "answers/stream_input.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <io.h>
#include <windows.h>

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

    // A file or the null device never waits; a pipe does not when bytes are in it or its writer
    // has gone.
    bool readyWithoutWaiting() override
    {
        const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            return true;
        }
        if (::GetFileType(handle) != FILE_TYPE_PIPE) {
            return true;
        }
        DWORD waiting = 0;
        if (::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) != 0) {
            return waiting > 0;
        }
        // A pipe that cannot be looked into is waited for only when it is read.
        return ::GetLastError() == ERROR_BROKEN_PIPE;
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
