// Drawing commands for a terminal's screen, as the line editor and the line writers ask for them.
// Each platform carries them out in its own way: written as control sequences in one piece, or
// with a console's cursor calls. A file or pipe receives the text alone.
//
// Control sequences (ESC is 0x1B), the form a terminal that reads them is sent:
//   text          the bytes as they are
//   toColumn n    ESC [ n G     to column n of the cursor's row, the left edge being 1
//   up n          ESC [ n A     n rows up
//   left n        ESC [ n D     n columns left
//   right n       ESC [ n C     n columns right
//   down n        CR, n LF      to the first column n rows down (LF scrolls at the bottom, so a
//                               row that is not on the screen yet comes into being)
//   lineStart     CR            to the first column of the cursor's row
//   clearBelow    ESC [ J       blanks from the cursor to the end of the screen
//   showCursor    ESC [ ? 25 h
//   beep          BEL
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend {

struct DrawCommand {
    enum class Kind { text, toColumn, up, left, right, down, lineStart, clearBelow, showCursor, beep };

    Kind kind = Kind::text;
    std::string text;      // the bytes of a text command
    std::size_t count = 0; // the column, or the rows or columns of a move

    friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

class Drawing {
public:
    // Text; it joins the text command before it, so that a run of text goes out in one piece.
    void text(std::string_view bytes);
    // A command other than text (`count` for those that take one).
    void add(DrawCommand::Kind kind, std::size_t count = 0);
    void append(const Drawing& other);

    bool empty() const { return commands_.empty(); }
    const std::vector<DrawCommand>& commands() const { return commands_; }

private:
    std::vector<DrawCommand> commands_;
};

// The drawing as control sequences, listed above.
std::string controlSequences(const Drawing& drawing);

// The drawing's text alone, for a file or pipe.
std::string textOf(const Drawing& drawing);

} // namespace pathmend
