// Cutting answer fields from a byte source (the window-and-put-back source that the edited line
// and the stream share), and storing an answer into its 64-byte skin table entry.
#include "answers/answer_field.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "answers/byte_scan.h"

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

// The bytes that end a run of ordinary bytes: line ends, and the quote inside a quoted field or the
// comma outside one.
struct RunStops {
    std::array<bool, 256> quoted{};
    std::array<bool, 256> plain{};
    RunStops()
    {
        for (auto* stops : {&quoted, &plain}) {
            (*stops)[kLineFeed] = true;
            (*stops)[kCarriageReturn] = true;
        }
        quoted[kQuote] = true;
        plain[kComma] = true;
    }
};

// Stores at once the run of bytes that would each be stored one by one, within the limit.
void appendOrdinaryRun(ByteSource& source, std::string& field, bool quoting, std::size_t limit)
{
    static const RunStops runStops;
    const std::string_view ready = source.available();
    const std::size_t room = limit > field.size() ? limit - field.size() : 0;
    const std::array<bool, 256>& stops = quoting ? runStops.quoted : runStops.plain;
    const std::size_t most = std::min(ready.size(), room);
    std::size_t run = 0;
    while (run < most && !stops[static_cast<unsigned char>(ready[run])]) {
        ++run;
    }
    field.append(ready.data(), run);
    source.consume(run);
}

// Every byte that can end a plain field (LF, CR, comma) or needs a second look (blank, quote,
// control bytes, the zero byte) lies below this one; a name's usual bytes (letters, digits, '-',
// '.', '/', '_') lie above it, so runs of them are passed over eight bytes at a time.
constexpr unsigned char kFirstPlainByte = kComma + 1;
// The index of the first byte from `from` on that lies below kFirstPlainByte, or bytes.size().
std::size_t firstSpecialByte(std::string_view bytes, std::size_t from)
{
    return byte_scan::firstByteBelow(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), from,
                                     kFirstPlainByte);
}

bool endsPlainField(char c)
{
    return c == kLineFeed || c == kCarriageReturn || c == kComma;
}

// Bytes that end the search for a plain field: its delimiter, or a zero byte, which sends the
// field to the byte-wise reader so that a plain field never holds one.
bool stopsPlainField(char c)
{
    return endsPlainField(c) || c == '\0';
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

int WindowSource::read()
{
    if (putBack_ != kEnd) {
        const int byte = putBack_;
        putBack_ = kEnd;
        return byte;
    }
    if (position_ == window_.size() && !refill()) {
        return kEnd;
    }
    return static_cast<unsigned char>(window_[position_++]);
}

void WindowSource::putBack(unsigned char byte)
{
    putBack_ = byte;
}

std::string_view WindowSource::available()
{
    if (putBack_ != kEnd) {
        return {};
    }
    // Built from its ends rather than by substr(), whose check and call would cost a tenth of
    // the answer's reading; past the end the view is empty, as substr() would never return it.
    if (position_ >= window_.size()) {
        return {};
    }
    return {window_.data() + position_, window_.size() - position_};
}

void WindowSource::consume(std::size_t count)
{
    position_ += count;
}

void WindowSource::showWindow(std::string_view bytes)
{
    window_ = bytes;
    position_ = 0;
}

LineSource::LineSource(std::string line)
    : line_(std::move(line))
{
    showWindow(line_);
}

std::optional<std::string_view> takePlainField(ByteSource& source, std::size_t limit)
{
    const std::string_view ready = source.available();
    std::size_t start = 0;
    while (start < ready.size() && isBlank(ready[start])) {
        ++start;
    }
    if (start == ready.size() || ready[start] == kQuote) {
        return std::nullopt;
    }
    // The delimiter must come within `limit` bytes of the start; a longer field is cut by the
    // byte-wise reader below.
    const std::string_view view(ready.data(), start + std::min(limit, ready.size() - start - 1) + 1);
    std::size_t end = firstSpecialByte(view, start);
    while (end < view.size() && !stopsPlainField(view[end])) {
        end = firstSpecialByte(view, end + 1);
    }
    if (end == view.size() || view[end] == '\0') {
        return std::nullopt;
    }
    std::size_t used = end + 1;
    if (view[end] == kCarriageReturn) {
        // Whether an LF follows is known only when a byte is in view; the next block would
        // overwrite the field, so that case goes to the byte-wise reader.
        if (used == ready.size()) {
            return std::nullopt;
        }
        if (ready[used] == kLineFeed) {
            ++used;
        }
    }
    source.consume(used);
    return std::string_view(ready.data() + start, end - start);
}

FieldRead nextInputField(ByteSource& source, std::string& field, std::size_t limit)
{
    field.clear();
    if (const std::optional<std::string_view> plain = takePlainField(source, limit)) {
        field.assign(*plain);
        return FieldRead::answer;
    }
    int c = source.read();
    while (isBlank(c)) {
        c = source.read();
    }
    // Nothing but blanks before the end: no answer was given, which is not the same as an empty one.
    if (c == ByteSource::kEnd) {
        return FieldRead::inputEnded;
    }
    bool quoting = false;
    for (;;) {
        if (c == kLineFeed) {
            return FieldRead::answer;
        }
        if (c == kCarriageReturn) {
            consumeLineFeedAfterCarriageReturn(source);
            return FieldRead::answer;
        }
        if (c == kQuote && quoting) {
            skipDelimiter(source, source.read());
            return FieldRead::answer;
        }
        if (c == kComma && !quoting) {
            return FieldRead::answer;
        }
        if (c == kQuote && field.empty()) {
            quoting = true;
        } else {
            field += static_cast<char>(c);
        }
        appendOrdinaryRun(source, field, quoting, limit);
        c = source.read();
        if (c == ByteSource::kEnd) {
            return FieldRead::answer;
        }
        if (field.size() >= limit) {
            skipDelimiter(source, c);
            return FieldRead::answer;
        }
    }
}

void storeFixedField(SkinName element, std::string_view text)
{
    // Only the first 64 bytes can be kept: the name ends at the first zero byte among them.
    const std::size_t kept = byte_scan::firstByteBelow(reinterpret_cast<const unsigned char*>(text.data()),
                                                       std::min(text.size(), kSkinNameSize), 0, 1);
    storeZeroFreeField(element, text.substr(0, kept));
}

} // namespace pathmend
