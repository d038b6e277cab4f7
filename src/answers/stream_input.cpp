// The stream source over standard input's blocks: the program's own buffer, refilled one block at
// a time, an end that stays ended, and the byte-order mark that may open the stream.
#include "answers/stream_input.h"

#include <string_view>

namespace pathmend {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Marks[] = {"\xFF\xFE", "\xFE\xFF"};

// True while more bytes could still make `opening` into `mark`.
bool mayBecome(std::string_view opening, std::string_view mark)
{
    return opening.size() < mark.size() && mark.starts_with(opening);
}

bool mayBecomeAnyMark(std::string_view opening)
{
    return mayBecome(opening, kUtf8Mark) || mayBecome(opening, kUtf16Marks[0]) || mayBecome(opening, kUtf16Marks[1]);
}

bool opensWithUtf16(std::string_view opening)
{
    return opening.starts_with(kUtf16Marks[0]) || opening.starts_with(kUtf16Marks[1]);
}

} // namespace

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

bool StreamSource::opensWithUtf16Mark()
{
    // Nothing has been read yet, so the opening can be read into the window the first read()
    // would fill anyway.
    if (!opened_ && reader_.readyWithoutWaiting()) {
        static_cast<void>(refill());
    }
    return utf16_;
}

std::size_t StreamSource::readInto(std::size_t offset)
{
    if (beforeRead_) {
        beforeRead_();
    }
    return reader_.readBlock(std::span(buffer_.get() + offset, kBlockSize - offset));
}

bool StreamSource::refill()
{
    // Once the stream has ended (or failed) every later answer is empty; it is not read again.
    if (ended_) {
        return false;
    }
    if (!opened_) {
        return readOpening();
    }
    const std::size_t got = readInto(0);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    showWindow(std::string_view(reinterpret_cast<const char*>(buffer_.get()), got));
    return true;
}

bool StreamSource::readOpening()
{
    opened_ = true;
    std::size_t got = 0;
    bool endReached = false;
    // A pipe may hand the mark over a byte at a time: read on while the bytes could still be one.
    while (mayBecomeAnyMark(std::string_view(reinterpret_cast<const char*>(buffer_.get()), got))) {
        const std::size_t more = readInto(got);
        if (more == 0) {
            endReached = true;
            break;
        }
        got += more;
    }
    const std::string_view opening(reinterpret_cast<const char*>(buffer_.get()), got);
    if (opensWithUtf16(opening)) {
        utf16_ = true;
        ended_ = true;
        return false;
    }
    const std::size_t skipped = opening.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    if (got == skipped) {
        if (endReached) {
            ended_ = true;
            return false;
        }
        return refill();
    }
    showWindow(opening.substr(skipped));
    // An end met while the opening was read: once these bytes are used up, the stream has ended.
    ended_ = endReached;
    return true;
}

} // namespace pathmend
