// Cutting one answer field from a source of bytes, and storing it into a fixed 65-byte element.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/skin_entry.h"

namespace pathmend {

// A source of bytes with a one-byte put-back store.
class ByteSource {
public:
    static constexpr int kEnd = -1;

    virtual ~ByteSource() = default;
    // The next byte (0 to 255), or kEnd when the input has ended.
    virtual int read() = 0;
    // Makes the byte the next one read.
    virtual void putBack(unsigned char byte) = 0;

    // The bytes that read() would return next and that are already at hand, for taking a run of
    // ordinary bytes at once; empty when the source has none ready (or keeps no buffer).
    virtual std::string_view available() { return {}; }
    // Takes the first `count` bytes of available() as read.
    virtual void consume(std::size_t count) { static_cast<void>(count); }
};

// One edited console line, read from its start; it ends after its last byte.
class LineSource final : public ByteSource {
public:
    explicit LineSource(std::string line) : line_(std::move(line)) {}
    int read() override;
    void putBack(unsigned char byte) override;
    std::string_view available() override;
    void consume(std::size_t count) override;

private:
    std::string line_;
    std::size_t position_ = 0;
    int putBack_ = kEnd;
};

inline constexpr std::size_t kFieldLimit = 4096;

// The next field: leading blanks skipped; a first double quote starts a quoted field in which
// commas and blanks belong to the field; a comma, LF, CR or CR LF ends it; at most `limit`
// bytes. The delimiter after the field is used up; other bytes stay for the next field.
std::string nextInputField(ByteSource& source, std::size_t limit = kFieldLimit);
// The same, into a caller's buffer whose storage is reused from one answer to the next.
void nextInputField(ByteSource& source, std::string& field, std::size_t limit = kFieldLimit);

// Stores the text up to its first zero byte: at most 64 bytes (the name), zero bytes after a
// shorter text, all zero for an empty one.
void storeFixedField(SkinEntry element, std::string_view text);

} // namespace pathmend
