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
    // Width in columns; 80 when it cannot be read.
    virtual int width() = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
};

// The process's standard output (one per process, set up on first use).
Console& standardOutput();

// Makes sure standard input, output and error are open (on the null device when they were
// closed), so that no file the program opens later can take their place.
void reserveStandardStreams();

} // namespace pathmend
