// Output to a file or pipe, collected in a large buffer so that it leaves in few system calls.
// The platform's console gives the call that writes every byte of a block.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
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
    // The usual case, bytes that fit, is defined here so that it is a compare and a copy where
    // it is used. Benchmark: 520 instructions per skin at 100,000 skins, against 530 with every
    // write out of line.
    void write(std::string_view bytes)
    {
        if (bytes.size() <= kCapacity - used_) {
            std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return;
        }
        writeAfterFlush(bytes);
    }
    // Sends what is kept.
    void flush();
    // The first failure of the sink.
    const OutputFailure& failure() const { return failure_; }

private:
    // Sends the buffer, then keeps the bytes, or sends them straight when they fill it.
    void writeAfterFlush(std::string_view bytes);
    void send(const char* data, std::size_t size);

    Sink sink_;
    OutputFailure failure_;
    // Not cleared when made: only bytes written into it are ever sent, and the pages it never
    // reaches cost no memory.
    std::array<char, kCapacity> buffer_;
    std::size_t used_ = 0;
};

} // namespace pathmend
