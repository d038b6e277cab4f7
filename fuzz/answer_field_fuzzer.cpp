// The answer field reader over arbitrary bytes, the stream ending anywhere.
//
// Input layout: byte 0 picks the field limit (an odd byte: the program's 4096; an even one: a
// small limit of 1 to 128, so that short inputs reach the limit too), byte 1 the size of the
// chunks in which standard input delivers the stream (0: all at once), the rest is the stream.
//
// The stream is cut into fields until it ends, three ways at once: from memory, one byte at a
// time (a source that checks every use of the put-back store), as one edited line, and through
// the program's own standard-input reader, fed in chunks after a UTF-8 byte-order mark (which it
// must pass over, wherever the chunks cut it). All three must give the same fields.
// Each field, and how far the stream was used up, is compared with a separate model of the
// cutting rules written here; each call must use up at least one byte while any are left, so a
// run of answers always ends. Each field is then stored into a 64-byte element twice, once into
// an element that only ever held stored answers and once into one full of leftover bytes, and
// the element's bytes are checked: the name, then zero bytes to its end; a field with no zero
// byte is stored the zero-free way too, with the same checks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "answers/answer_field.h"
#include "answers/stream_input.h"
#include "fuzz_support.h"

namespace {

using pathmend::fuzz::check;

constexpr std::size_t kElementSize = pathmend::kSkinNameSize;

// What one call should produce: the field, and how many bytes of the stream are used up after it.
struct ExpectedField {
    std::string_view text;
    std::size_t usedUpTo = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The delimiter after a field, from index `at`: blanks, then one LF or comma (used up), a CR with
// an LF after it (both used up), or any other byte (left for the next field).
std::size_t afterDelimiter(std::string_view bytes, std::size_t at)
{
    while (at < bytes.size() && isBlank(bytes[at])) {
        ++at;
    }
    if (at == bytes.size()) {
        return at;
    }
    switch (bytes[at]) {
    case '\n':
    case ',':
        return at + 1;
    case '\r':
        return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? at + 2 : at + 1;
    default:
        return at;
    }
}

ExpectedField expectedField(std::string_view bytes, std::size_t from, std::size_t limit)
{
    std::size_t start = from;
    while (start < bytes.size() && isBlank(bytes[start])) {
        ++start;
    }
    if (start == bytes.size()) {
        return {{}, start};
    }
    const bool quoted = bytes[start] == '"';
    if (quoted) {
        ++start;
    }
    std::size_t end = start;
    while (end < bytes.size() && end - start < limit) {
        const char c = bytes[end];
        if (c == '\n' || c == '\r' || (quoted ? c == '"' : c == ',')) {
            break;
        }
        ++end;
    }
    const std::string_view text = bytes.substr(start, end - start);
    if (end == bytes.size()) {
        return {text, end};
    }
    if (text.size() == limit) {
        // A full field: the byte after it only opens the delimiter, whatever it is.
        return {text, afterDelimiter(bytes, end)};
    }
    switch (bytes[end]) {
    case '\n':
    case ',':
        return {text, end + 1};
    case '\r':
        return {text, end + 1 < bytes.size() && bytes[end + 1] == '\n' ? end + 2 : end + 1};
    default: // the closing quote
        return {text, afterDelimiter(bytes, end + 1)};
    }
}

// The stream as standard input would deliver it to the program's own reader, opened by a UTF-8
// byte-order mark: the bytes arrive in chunks, so that the reader's block ends fall anywhere in
// the mark or a field, and output must be flushed before each read.
class ChunkedInput final : public pathmend::BlockReader {
public:
    ChunkedInput(std::string_view bytes, std::size_t chunk)
        : bytes_(std::string("\xEF\xBB\xBF").append(bytes))
        , chunk_(chunk)
        , source_(*this, [this] { flushed_ = true; })
    {
    }

    std::size_t readBlock(std::span<unsigned char> buffer) override
    {
        check(flushed_, "standard input read without the output flushed first");
        flushed_ = false;
        const std::string_view part = std::string_view(bytes_).substr(sent_, std::min(chunk_, buffer.size()));
        std::memcpy(buffer.data(), part.data(), part.size());
        sent_ += part.size();
        return part.size();
    }

    pathmend::ByteSource& source() { return source_; }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t sent_ = 0;
    bool flushed_ = false;
    pathmend::StreamSource source_;
};

void checkStored(const unsigned char* element, std::string_view text)
{
    const std::size_t length = std::min({text.find('\0'), text.size(), kElementSize});
    check(std::memcmp(element, text.data(), length) == 0, "the stored name differs from the field");
    for (std::size_t i = length; i < kElementSize; ++i) {
        check(element[i] == 0, "a byte after the stored name is not zero");
    }
}

// Stores into an element of exactly 64 heap bytes, so that a write past it is caught. A text
// with no zero byte is also stored the zero-free way, from the same starting bytes, which must
// leave the same element.
void store(unsigned char* element, std::string_view text)
{
    std::array<unsigned char, kElementSize> before{};
    std::memcpy(before.data(), element, kElementSize);
    if (text.find('\0') == std::string_view::npos) {
        const auto zeroFree = std::make_unique<unsigned char[]>(kElementSize);
        std::memcpy(zeroFree.get(), before.data(), kElementSize);
        pathmend::storeZeroFreeField(pathmend::SkinName(zeroFree.get(), kElementSize), text);
        checkStored(zeroFree.get(), text);
    }
    pathmend::storeFixedField(pathmend::SkinName(element, kElementSize), text);
    checkStored(element, text);
}

// The next field as a string of its own.
std::string fieldOf(pathmend::ByteSource& source, std::size_t limit)
{
    std::string field;
    static_cast<void>(pathmend::nextInputField(source, field, limit));
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return -1;
    }
    const std::size_t limit = (data[0] & 1U) != 0 ? pathmend::kFieldLimit : 1 + (data[0] >> 1U) % 128;
    const std::size_t chunk = data[1] != 0 ? data[1] : size;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    pathmend::fuzz::MemorySource memory(bytes);
    pathmend::LineSource line{std::string(bytes)};
    ChunkedInput file(bytes, chunk);

    const auto clean = std::make_unique<unsigned char[]>(kElementSize);   // zero, as a new table
    const auto leftover = std::make_unique<unsigned char[]>(kElementSize);

    for (std::size_t calls = 0;; ++calls) {
        const std::size_t from = memory.consumed();
        const bool hadBytes = !memory.atEnd();
        const std::string field = fieldOf(memory, limit);
        check(field.size() <= limit, "the field is longer than the limit");
        check(fieldOf(line, limit) == field, "the edited line gives another field");
        check(fieldOf(file.source(), limit) == field, "the standard input reader gives another field");

        const ExpectedField expected = expectedField(bytes, from, limit);
        check(field == expected.text, "the field differs from the cutting rules");
        check(memory.consumed() == expected.usedUpTo, "the stream was used up to the wrong byte");

        store(clean.get(), field);
        std::memset(leftover.get(), static_cast<int>(0xA0U + (calls & 0x1FU)), kElementSize);
        store(leftover.get(), field);

        if (!hadBytes) {
            // An ended stream gives empty answers, and keeps giving them.
            check(field.empty(), "an ended stream gave a non-empty field");
            check(fieldOf(line, limit).empty() && fieldOf(file.source(), limit).empty(),
                  "an ended stream gave a non-empty field");
            break;
        }
        check(memory.consumed() > from, "a field was cut without using up a byte");
    }
    return 0;
}
