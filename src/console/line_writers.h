// The line writers every message goes through: plain, centred, the rule line, and detail
// (only while detail is on). Each line ends with CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/console.h"

namespace pathmend {

// What ends every line.
inline constexpr std::string_view kLineEnd = "\r\n";

// The column a centred text starts at, counting the left edge as 1: 40 minus half the length,
// with the half truncated toward zero. Zero or negative means "leave the cursor where it is".
int centringColumn(std::string_view text);

// Two lines built in place by the caller, each followed by its line end, in one block: the
// caller writes the first line's bytes from first(), ends it with endFirst(), writes the second's
// from where that points and ends it with endSecond().
class LinePair {
public:
    // The most bytes one line may hold.
    static constexpr std::size_t kLineRoom = 128;

    char* first() { return bytes_.data(); }
    // The first line's bytes end at `end`; returns where the second's begin.
    char* endFirst(char* end)
    {
        firstLength_ = static_cast<std::size_t>(end - bytes_.data());
        std::memcpy(end, kLineEnd.data(), kLineEnd.size());
        return end + kLineEnd.size();
    }
    // The second line's bytes end at `end`.
    void endSecond(char* end)
    {
        std::memcpy(end, kLineEnd.data(), kLineEnd.size());
        length_ = static_cast<std::size_t>(end - bytes_.data()) + kLineEnd.size();
    }

    std::string_view firstLine() const { return {bytes_.data(), firstLength_}; }
    std::string_view secondLine() const
    {
        const std::size_t start = firstLength_ + kLineEnd.size();
        return {bytes_.data() + start, length_ - kLineEnd.size() - start};
    }
    // Both lines with their line ends.
    std::string_view bytes() const { return {bytes_.data(), length_}; }

private:
    // Never read before written.
    std::array<char, 2 * (kLineRoom + kLineEnd.size())> bytes_;
    std::size_t firstLength_ = 0;
    std::size_t length_ = 0;
};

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

    // The two lines of `pair`, as printLine() writes them one after the other. To a file or pipe
    // they leave in one write of the bytes as built: a listing of a million entries costs one
    // call and one copy a pair. The second line holds a stored name: a code-page console shows
    // the letters its stored bytes stand for (code_pages.h).
    void printLines(const LinePair& pair);

private:
    void writeText(std::string_view text);
    void moveToCentringColumn(std::string_view text);

    Console& console_;
    bool detailOn_;
};

} // namespace pathmend
