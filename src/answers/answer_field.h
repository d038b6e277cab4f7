// Cutting one answer field from a source of bytes, and storing it into a fixed 65-byte element.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "answers/byte_scan.h"
#include "model_file/skin_entry.h"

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

    // Why the input ended early, when reading it failed, in the system's words; empty when it
    // simply ended (or has not).
    virtual std::string_view failure() const { return {}; }

    // True when the input opens with a UTF-16 byte-order mark, and so holds no answers this
    // program can read; it then reads as ended. Looks at the opening bytes only when they can be
    // had without waiting (or were read already), so that a program that answers skin by skin
    // is never waited for before the first listing.
    virtual bool opensWithUtf16Mark() { return false; }
};

// A byte source over a window of bytes held in memory, with the one-byte put-back store; when the
// window is used up it asks refill() for the next one. Both the edited line and the stream are
// read through it.
class WindowSource : public ByteSource {
public:
    WindowSource() = default;
    // The window points into the object's own storage: not to be copied or moved.
    WindowSource(const WindowSource&) = delete;
    WindowSource& operator=(const WindowSource&) = delete;
    WindowSource(WindowSource&&) = delete;
    WindowSource& operator=(WindowSource&&) = delete;
    ~WindowSource() override = default;

    int read() final;
    void putBack(unsigned char byte) final;
    std::string_view available() final;
    void consume(std::size_t count) final;

protected:
    // Makes `bytes` the next ones read; they must stay in place until used up.
    void showWindow(std::string_view bytes);
    // The window is used up: shows the next one and returns true, or returns false at the end.
    virtual bool refill() { return false; }

private:
    std::string_view window_;
    std::size_t position_ = 0;
    int putBack_ = kEnd;
};

// One edited console line, read from its start; it ends after its last byte.
class LineSource final : public WindowSource {
public:
    explicit LineSource(std::string line);
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;
    LineSource(LineSource&&) = delete;
    LineSource& operator=(LineSource&&) = delete;
    ~LineSource() override = default;

private:
    std::string line_;
};

inline constexpr std::size_t kFieldLimit = 4096;

// What cutting a field found: an answer (an empty one too: a line end, a comma or "" with nothing
// before it), or none because the input ended before any byte other than spaces and tabs.
// An answer source may also find an answer that cannot be stored (a typed character the code
// page of stored names cannot hold): `unstorable`.
enum class FieldRead { answer, inputEnded, unstorable };

// The next field: leading blanks skipped; a first double quote starts a quoted field in which
// commas and blanks belong to the field; a comma, LF, CR or CR LF ends it; at most `limit`
// bytes. The delimiter after the field is used up; other bytes stay for the next field. The
// field goes into a caller's buffer whose storage is reused from one answer to the next; the
// result tells whether there was an answer at all (the field is then empty).
FieldRead nextInputField(ByteSource& source, std::string& field, std::size_t limit = kFieldLimit);

// The next field when it is a plain one that lies whole in the bytes at hand (available()): no
// quote opens it, it holds no zero byte, and its delimiter is in view. Such a field is the one
// nextInputField() would cut; it is used up with its delimiter and returned as a view into the
// source's bytes, valid until the source is next used. nullopt otherwise, with nothing used up.
std::optional<std::string_view> takePlainField(ByteSource& source, std::size_t limit = kFieldLimit);

// Stores the text up to its first zero byte: at most 64 bytes (the name), zero bytes after a
// shorter text, all zero for an empty one.
void storeFixedField(SkinName element, std::string_view text);
// The same for a text known to hold no zero byte (a plain field), without looking for one.
// Defined here, so that where each of a million answers is stored it is a few moves. Benchmark:
// 499 instructions per skin at 100,000 skins, against 501 out of line.
inline void storeZeroFreeField(SkinName element, std::string_view text)
{
    std::memset(element.data(), 0, kSkinNameSize);
    if (!text.empty()) {
        byte_scan::copyShortRun(element.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                std::min(text.size(), kSkinNameSize));
    }
}

} // namespace pathmend
