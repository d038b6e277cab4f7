// Standard input as a byte stream (a file, a pipe): read in large blocks through the program's
// own buffer, with the one-byte put-back store that lasts for the whole run. Its first bytes are
// looked at once: a UTF-8 byte-order mark (what Notepad writes before UTF-8 text) is passed over,
// and a UTF-16 one (Notepad's "Unicode", PowerShell's redirection) makes the whole stream one
// that gives no answers, which the job refuses by its own message.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "answers/answer_field.h"

namespace pathmend {

// Where the stream's bytes come from.
class BlockReader {
public:
    virtual ~BlockReader() = default;
    // Fills the start of `buffer` with the next bytes, waiting for at least one; returns how many,
    // or 0 when the input has ended or cannot be read.
    virtual std::size_t readBlock(std::span<unsigned char> buffer) = 0;
    // Why the last read failed, in the system's words; empty when the input simply ended.
    virtual std::string_view failure() const { return {}; }
    // True when a read would not wait: the input is a file, or bytes (or its end) are already
    // there. A reader that cannot tell says false.
    virtual bool readyWithoutWaiting() { return false; }
};

// The process's standard input as a block reader.
BlockReader& standardInputReader();

class StreamSource final : public WindowSource {
public:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

    // `beforeRead` runs before every read that may wait for input, so that output written so
    // far reaches its reader first.
    StreamSource(BlockReader& reader, std::function<void()> beforeRead);
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    StreamSource(StreamSource&&) = delete;
    StreamSource& operator=(StreamSource&&) = delete;
    ~StreamSource() override = default;

    std::string_view failure() const override;
    bool opensWithUtf16Mark() override;

private:
    bool refill() override;
    // Reads until the first bytes tell whether a byte-order mark opens the stream.
    bool readOpening();
    std::size_t readInto(std::size_t offset);

    BlockReader& reader_;
    std::function<void()> beforeRead_;
    // Left unfilled when made: only the bytes a read delivers are ever looked at.
    std::unique_ptr<unsigned char[]> buffer_;
    bool ended_ = false;
    bool opened_ = false; // the opening bytes were looked at
    bool utf16_ = false;
};

} // namespace pathmend
