// An in-memory console for unit tests: records every byte and can pose as a terminal.
#pragma once

#include <span>
#include <string>

#include "console/console.h"

namespace pathmend::testing {

class FakeConsole final : public Console {
public:
    explicit FakeConsole(bool terminal = false, bool utf8 = false, int width = 80)
        : terminal_(terminal)
        , utf8_(utf8)
        , width_(width)
    {
    }

    bool isTerminal() const override { return terminal_; }
    bool isUtf8() const override { return utf8_; }
    bool drawsEveryHighByte() const override { return terminal_ && codePage; }
    int width() override { return width_; }
    void write(std::string_view bytes) override { written.append(bytes); }
    void flush() override { ++flushes; }
    // Written as a terminal would be sent it, so that tests read the bytes a person's terminal
    // gets; nothing when posing as a file.
    void moveToColumn(int column) override
    {
        if (terminal_) {
            written += "\x1B[" + std::to_string(column) + "G";
        }
    }

    // Posing as a file, lines built in place are staged in a block of exactly the size asked
    // for, filled with '?' so that a kept byte that was never built shows in `written`.
    std::span<char> bufferSpace(std::size_t size) override
    {
        if (terminal_) {
            return {};
        }
        room_.assign(size, '?');
        return room_;
    }
    void keep(std::size_t count) override { written.append(room_, 0, count); }

    std::string written;
    int flushes = 0;
    // Poses as a console that draws every byte from 0x20 up as its code page's glyph.
    bool codePage = false;

private:
    std::string room_;
    bool terminal_;
    bool utf8_;
    int width_;
};

} // namespace pathmend::testing
