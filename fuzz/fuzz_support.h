// Pieces shared by the fuzz targets: an answer stream held in memory that checks how the field
// reader uses its put-back store, a console that swallows output, a terminal that is never one,
// and the failure report that stops the fuzzer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "answers/answer_field.h"
#include "console/console.h"
#include "terminal/terminal_input.h"

namespace pathmend::fuzz {

// An invariant failed: say which, then abort so that libFuzzer records the input as a crash.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "INVARIANT FAILED: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition) {
        fail(what);
    }
}

// Bytes in memory as a byte source. The store holds one byte: putting back twice without a read
// in between, or putting back anything but the byte just read, would lose or invent input with
// a real stream, so both count as failures.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

    int read() override
    {
        if (held_) {
            held_ = false;
            return static_cast<unsigned char>(bytes_[position_ - 1]);
        }
        if (position_ == bytes_.size()) {
            lastWasByte_ = false;
            return kEnd;
        }
        lastWasByte_ = true;
        return static_cast<unsigned char>(bytes_[position_++]);
    }

    void putBack(unsigned char byte) override
    {
        check(!held_, "a second byte put back before the first was read again");
        check(lastWasByte_ && static_cast<unsigned char>(bytes_[position_ - 1]) == byte,
              "the byte put back is not the byte just read");
        held_ = true;
    }

    // How many bytes have been used up (a byte in the store is not used up).
    std::size_t consumed() const { return held_ ? position_ - 1 : position_; }
    bool atEnd() const { return consumed() == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
    bool held_ = false;
    bool lastWasByte_ = false;
};

// Standard output redirected to nowhere: a byte stream, not a terminal.
class SinkConsole final : public Console {
public:
    bool isTerminal() const override { return false; }
    bool isUtf8() const override { return false; }
    int width() override { return 80; }
    void write(std::string_view bytes) override { written_ += bytes.size(); }
    void flush() override {}
    void draw(const Drawing& drawing) override { written_ += textOf(drawing).size(); }

    std::size_t written() const { return written_; }

private:
    std::size_t written_ = 0;
};

// Standard input that is redirected: the answers must come from the stream alone.
class NoTerminal final : public TerminalInput {
public:
    bool isConsole() override { return false; }
    std::optional<std::string> readConsoleLine(Console& /*output*/, std::string_view /*prompt*/) override
    {
        fail("the line editor was used although standard input is not a terminal");
    }
};

} // namespace pathmend::fuzz
