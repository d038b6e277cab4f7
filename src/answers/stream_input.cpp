// The stream source over standard input's blocks: the program's own buffer, refilled one block at
// a time, and an end that stays ended.
#include "answers/stream_input.h"

#include <string_view>

namespace pathmend {

StreamSource::StreamSource(BlockReader& reader, std::function<void()> beforeRead)
    : reader_(reader)
    , beforeRead_(std::move(beforeRead))
    , buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize))
{
}

std::string_view StreamSource::failure() const
{
    return ended_ ? reader_.failure() : std::string_view();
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
    const std::size_t got = reader_.readBlock(std::span(buffer_.get(), kBlockSize));
    if (got == 0) {
        ended_ = true;
        return false;
    }
    showWindow(std::string_view(reinterpret_cast<const char*>(buffer_.get()), got));
    return true;
}

} // namespace pathmend
