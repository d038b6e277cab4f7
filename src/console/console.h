// The program's standard output: either a terminal, where cursor moves apply and outside text is
// made safe to show, or a plain byte stream (file, pipe) that receives every byte unchanged.
#pragma once

#include <string_view>

namespace pathmend {

class Console {
public:
    virtual ~Console() = default;

    virtual bool isTerminal() const = 0;
    // True when the terminal's locale encodes characters as UTF-8.
    virtual bool isUtf8() const = 0;
    // True when the terminal draws its code page's glyph for every byte from 0x20 up and acts
    // only on the C0 controls (a Windows console): only those need to be shown in notation.
    virtual bool drawsEveryHighByte() const { return false; }
    // Width in columns; 80 when it cannot be read.
    virtual int width() = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
    // Puts the cursor in `column` of the current row, counting the left edge as 1. Only a
    // terminal has a cursor; a file or pipe receives nothing.
    virtual void moveToColumn(int column) = 0;
};

// The process's standard output (one per process, set up on first use).
Console& standardOutput();

} // namespace pathmend
