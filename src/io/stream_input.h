// Standard input as a byte stream (a file, a pipe): read in large blocks through the program's
// own buffer, with the one-byte put-back store that lasts for the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "io/answer_field.h"

namespace pathmend {

class StreamSource final : public ByteSource {
public:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

    // `beforeRead` runs before every read that may wait for input, so that output written so
    // far reaches its reader first.
    StreamSource(int fd, std::function<void()> beforeRead);

    int read() override;
    void putBack(unsigned char byte) override;
    std::string_view available() override;
    void consume(std::size_t count) override;

private:
    bool refill();
    // One block from the descriptor, waiting as the platform's read does: the byte count, 0 at
    // the end of the stream, or -1 on a failure. Each platform file defines it.
    static std::int64_t readBlock(int fd, unsigned char* buffer, std::size_t size);

    int fd_;
    std::function<void()> beforeRead_;
    std::vector<unsigned char> buffer_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    int putBack_ = kEnd;
    bool ended_ = false;
};

} // namespace pathmend
