// The output buffer shared by the platforms' standard output for files and pipes.
#include "console/buffered_output.h"

#include <cstring>

namespace pathmend {

void BufferedOutput::write(std::string_view bytes)
{
    if (bytes.size() > kCapacity - used_) {
        flush();
        if (bytes.size() >= kCapacity) {
            sink_(bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void BufferedOutput::flush()
{
    if (used_ > 0) {
        sink_(buffer_.data(), used_);
        used_ = 0;
    }
}

} // namespace pathmend
