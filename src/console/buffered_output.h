// Output to a file or pipe, collected in a large buffer so that it leaves in few system calls.
// The platform's console gives the call that writes every byte of a block.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/console.h"

namespace pathmend {

class BufferedOutput {
public:
    static constexpr std::size_t kCapacity = std::size_t{64} * 1024;

    // Writes every byte of a block, or drops the rest on a failure and says what failed.
    using Sink = OutputFailure (*)(const char* data, std::size_t size);

    explicit BufferedOutput(Sink sink)
        : sink_(sink)
    {
    }

    // Keeps the bytes for later; what does not fit sends the buffer first, and a block as large
    // as the buffer goes straight to the sink.
    void write(std::string_view bytes);
    // Sends what is kept.
    void flush();
    // The first failure of the sink.
    const OutputFailure& failure() const { return failure_; }

private:
    void send(const char* data, std::size_t size);

    Sink sink_;
    OutputFailure failure_;
    // Not cleared when made: only bytes written into it are ever sent, and the pages it never
    // reaches cost no memory.
    std::array<char, kCapacity> buffer_;
    std::size_t used_ = 0;
};

} // namespace pathmend
