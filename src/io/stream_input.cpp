// The byte stream on standard input: the block buffer and the put-back store, the same on every
// platform; only the block read comes from the platform file.
#include "io/stream_input.h"

namespace pathmend {

StreamSource::StreamSource(int fd, std::function<void()> beforeRead)
    : fd_(fd)
    , beforeRead_(std::move(beforeRead))
    , buffer_(kBlockSize)
{
}

int StreamSource::read()
{
    if (putBack_ != kEnd) {
        const int byte = putBack_;
        putBack_ = kEnd;
        return byte;
    }
    if (position_ == length_ && !refill()) {
        return kEnd;
    }
    return buffer_[position_++];
}

void StreamSource::putBack(unsigned char byte)
{
    putBack_ = byte;
}

std::string_view StreamSource::available()
{
    if (putBack_ != kEnd) {
        return {};
    }
    return {reinterpret_cast<const char*>(buffer_.data() + position_), length_ - position_};
}

void StreamSource::consume(std::size_t count)
{
    position_ += count;
}

bool StreamSource::refill()
{
    // Once the stream has ended (or failed) every later answer is empty; it is not read again.
    if (ended_) {
        return false;
    }
    if (beforeRead_) {
        beforeRead_();
    }
    const std::int64_t got = readBlock(fd_, buffer_.data(), buffer_.size());
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    position_ = 0;
    length_ = static_cast<std::size_t>(got);
    return true;
}

} // namespace pathmend
