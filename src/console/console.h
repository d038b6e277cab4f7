// The program's standard output: either a terminal, where cursor moves apply and outside text is
// made safe to show, or a plain byte stream (file, pipe) that receives every byte unchanged.
#pragma once

#include <string>
#include <string_view>

#include "console/drawing.h"

namespace pathmend {

// How the writes to standard output have gone. A reader that closed its end of a pipe (as `head`
// does once it has enough) is told apart from a write that failed, which has the system's reason.
// After either, nothing more is written.
struct OutputFailure {
    enum class Kind { none, readerGone, failed };
    Kind kind = Kind::none;
    std::string reason; // the system's words, for `failed`
};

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
    // The first failure of a write so far. The interactive program goes on whatever it is; the
    // batch program stops.
    virtual const OutputFailure& failure() const
    {
        static const OutputFailure none;
        return none;
    }
    // Carries out drawing commands: every one on a terminal; a file or pipe receives the text
    // alone.
    virtual void draw(const Drawing& drawing) = 0;

    // Puts the cursor in `column` (at least 1) of the current row, counting the left edge as 1.
    // Only a terminal has a cursor; a file or pipe receives nothing.
    void moveToColumn(int column)
    {
        Drawing move;
        move.add(DrawCommand::Kind::toColumn, static_cast<std::size_t>(column));
        draw(move);
    }
};

// The process's standard output (one per process, set up on first use): bytes, which a console
// shows in its code page.
Console& standardOutput();
// The process's standard output for UTF-8 text, for a program that uses it in place of
// standardOutput(): a Windows console is given every character as it is, through its wide
// calls; a file, a pipe or a POSIX terminal gets the bytes.
Console& standardTextOutput();

// What a platform gives standard output: its system calls, nothing more.
struct OutputDevice {
    bool terminal = false; // standard output is a terminal (a console), with a cursor
    bool utf8 = false;     // the terminal's locale encodes characters as UTF-8
    // The terminal draws its code page's glyph for every byte from 0x20 up and acts only on the C0
    // controls (a Windows console).
    bool drawsEveryHighByte = false;
    // Writes every byte, or drops the rest on a failure and says what failed.
    OutputFailure (*writeAll)(const char* data, std::size_t size) = nullptr;
    // The same for UTF-8 text: on a terminal that takes characters rather than bytes (a Windows
    // console), each character as it is; elsewhere writeAll.
    OutputFailure (*writeText)(const char* data, std::size_t size) = nullptr;
    // The terminal's width in columns; 0 when it cannot be read.
    int (*width)() = nullptr;
    // Carries out drawing commands on the terminal.
    void (*draw)(const Drawing& drawing) = nullptr;
};

// The platform's standard output (console_posix.cpp, console_win32.cpp).
OutputDevice standardOutputDevice();

} // namespace pathmend
