#include "io/answer_field.h"

#include <algorithm>
#include <cstring>

namespace pathmend {

namespace {

constexpr int kLineFeed = '\n';
constexpr int kCarriageReturn = '\r';
constexpr int kQuote = '"';
constexpr int kComma = ',';

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

// After a CR: an LF that follows belongs to the same line end.
void consumeLineFeedAfterCarriageReturn(ByteSource& source)
{
    const int next = source.read();
    if (next != kLineFeed && next != ByteSource::kEnd) {
        source.putBack(static_cast<unsigned char>(next));
    }
}

// Stores at once the run of bytes that would each be stored one by one: everything up to the next
// line end, and up to the next quote (quoted field) or comma (plain field), within the limit.
void appendOrdinaryRun(ByteSource& source, std::string& field, bool quoting, std::size_t limit)
{
    const std::string_view ready = source.available();
    const std::size_t room = limit > field.size() ? limit - field.size() : 0;
    const char stop = quoting ? static_cast<char>(kQuote) : static_cast<char>(kComma);
    std::size_t run = 0;
    const std::size_t most = std::min(ready.size(), room);
    while (run < most) {
        const char c = ready[run];
        if (c == '\n' || c == '\r' || c == stop) {
            break;
        }
        ++run;
    }
    field.append(ready.data(), run);
    source.consume(run);
}

// Uses up the blanks and the one delimiter after a field, starting from the byte in hand.
void skipDelimiter(ByteSource& source, int c)
{
    while (isBlank(c)) {
        c = source.read();
    }
    if (c == kLineFeed || c == kComma || c == ByteSource::kEnd) {
        return;
    }
    if (c == kCarriageReturn) {
        consumeLineFeedAfterCarriageReturn(source);
        return;
    }
    source.putBack(static_cast<unsigned char>(c));
}

} // namespace

int LineSource::read()
{
    if (putBack_ != kEnd) {
        const int byte = putBack_;
        putBack_ = kEnd;
        return byte;
    }
    if (position_ >= line_.size()) {
        return kEnd;
    }
    return static_cast<unsigned char>(line_[position_++]);
}

void LineSource::putBack(unsigned char byte)
{
    putBack_ = byte;
}

std::string_view LineSource::available()
{
    if (putBack_ != kEnd) {
        return {};
    }
    return std::string_view(line_).substr(position_);
}

void LineSource::consume(std::size_t count)
{
    position_ += count;
}

std::string nextInputField(ByteSource& source, std::size_t limit)
{
    int c = source.read();
    while (isBlank(c)) {
        c = source.read();
    }
    std::string field;
    if (c == ByteSource::kEnd) {
        return field;
    }
    bool quoting = false;
    for (;;) {
        if (c == kLineFeed) {
            return field;
        }
        if (c == kCarriageReturn) {
            consumeLineFeedAfterCarriageReturn(source);
            return field;
        }
        if (c == kQuote && quoting) {
            skipDelimiter(source, source.read());
            return field;
        }
        if (c == kComma && !quoting) {
            return field;
        }
        if (c == kQuote && field.empty()) {
            quoting = true;
        } else {
            field += static_cast<char>(c);
        }
        appendOrdinaryRun(source, field, quoting, limit);
        c = source.read();
        if (c == ByteSource::kEnd) {
            return field;
        }
        if (field.size() >= limit) {
            skipDelimiter(source, c);
            return field;
        }
    }
}

void storeFixedField(unsigned char* element, std::size_t size, std::string_view text)
{
    const std::size_t nameSize = size - 1;
    const std::size_t zero = text.find('\0');
    const std::string_view stored = text.substr(0, zero == std::string_view::npos ? text.size() : zero);
    if (stored.empty()) {
        std::memset(element, 0, size);
        return;
    }
    const std::size_t kept = std::min(stored.size(), nameSize);
    std::memcpy(element, stored.data(), kept);
    if (kept < nameSize) {
        std::memset(element + kept, 0, nameSize - kept);
    } else {
        // A full-length name: only the terminator byte after it needs clearing; a shorter name
        // leaves that byte with the zero it got when the table was made.
        element[nameSize] = 0;
    }
}

} // namespace pathmend
