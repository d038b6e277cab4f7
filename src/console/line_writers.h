// The line writers every message goes through: plain, centred and detail (verbose only). Each
// line ends with CR LF.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "console/console.h"

namespace pathmend {

// What ends every line.
inline constexpr std::string_view kLineEnd = "\r\n";

// Option bits set by the argument walk.
inline constexpr unsigned char VERBOSE = 1;
inline constexpr unsigned char REPLACE = 2;

// The column a centred text starts at, counting the left edge as 1: 40 minus half the length,
// with the half truncated toward zero. Zero or negative means "leave the cursor where it is".
int centringColumn(std::string_view text);

// 78 bytes 0xC4: a horizontal line in the console's 8-bit box-drawing code page.
std::string_view ruleLine();

class LineWriters {
public:
    LineWriters(Console& console, const unsigned char& optionFlags);

    void printLine(std::string_view text);
    void printCentered(std::string_view text);
    void printDetail(std::string_view text);

    // The prompt written before an answer: no line end.
    void printPrompt(std::string_view text);

    // For output that passes every byte as given (a file or pipe): room for `size` bytes of
    // whole lines, line ends included, to be built in place and then kept with keepLines(count).
    // Empty on a terminal, whose lines go through printLine() to be made safe to show.
    std::span<char> lineSpace(std::size_t size);
    void keepLines(std::size_t count);

private:
    void writeText(std::string_view text);

    Console& console_;
    const unsigned char& optionFlags_;
};

} // namespace pathmend
