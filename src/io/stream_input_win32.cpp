// Block reads from standard input on Windows: _read on a descriptor in binary mode (set up at
// start-up), so CR LF and Ctrl+Z arrive as the bytes they are.
#include "io/stream_input.h"

#include <climits>
#include <io.h>

namespace pathmend {

std::int64_t StreamSource::readBlock(int fd, unsigned char* buffer, std::size_t size)
{
    const auto chunk = static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
    return _read(fd, buffer, chunk);
}

} // namespace pathmend
