// The output buffer shared by the platforms' standard output for files and pipes.
#include "console/buffered_output.h"

#include <cstring>
#include <utility>

namespace pathmend {

void BufferedOutput::writeAfterFlush(std::string_view bytes)
{
    flush();
    if (bytes.size() >= kCapacity) {
        send(bytes.data(), bytes.size());
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void BufferedOutput::flush()
{
    if (used_ > 0) {
        send(buffer_.data(), used_);
        used_ = 0;
    }
}

// Later blocks are still sent after a failure: the interactive program goes on writing, as a
// failed write to its output is no reason to stop; the batch program stops writing itself.
void BufferedOutput::send(const char* data, std::size_t size)
{
    OutputFailure failure = sink_(data, size);
    if (failure_.kind == OutputFailure::Kind::none) {
        failure_ = std::move(failure);
    }
}

} // namespace pathmend
