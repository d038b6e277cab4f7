// An in-memory console for unit tests: records every byte and can pose as a terminal.
#pragma once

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

    std::string written;
    int flushes = 0;
    // Poses as a console that draws every byte from 0x20 up as its code page's glyph.
    bool codePage = false;

private:
    bool terminal_;
    bool utf8_;
    int width_;
};

} // namespace pathmend::testing
