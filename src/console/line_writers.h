// The line writers every message goes through: plain, centred, the rule line, and detail
// (only while detail is on). Each line ends with CR LF.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "console/console.h"

namespace pathmend {

// What ends every line.
inline constexpr std::string_view kLineEnd = "\r\n";

// The column a centred text starts at, counting the left edge as 1: 40 minus half the length,
// with the half truncated toward zero. Zero or negative means "leave the cursor where it is".
int centringColumn(std::string_view text);

class LineWriters {
public:
    // Detail lines are written only while detail is on.
    explicit LineWriters(Console& console, bool detailOn = false);

    void setDetailOn(bool on) { detailOn_ = on; }

    void printLine(std::string_view text);
    void printCentered(std::string_view text);
    void printDetail(std::string_view text);
    // The banner's rule line, centred: 78 bytes 0xC4, a horizontal line in the console's 8-bit
    // box-drawing code page, drawn in the terminal's own box-drawing character on a UTF-8
    // terminal.
    void printRuleLine();

    // For output that passes every byte as given (a file or pipe): room for `size` bytes of
    // whole lines, line ends included, to be built in place and then kept with keepLines(count).
    // Empty on a terminal, whose lines go through printLine() to be made safe to show.
    std::span<char> lineSpace(std::size_t size);
    void keepLines(std::size_t count);

private:
    void writeText(std::string_view text);
    void moveToCentringColumn(std::string_view text);

    Console& console_;
    bool detailOn_;
};

} // namespace pathmend
