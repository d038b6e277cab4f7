// Drawing commands collected, and written out as control sequences.
#include "console/drawing.h"

namespace pathmend {

namespace {

// Up 3 becomes ESC [ 3 A. A count of 0 is written as it stands, and terminals commonly read it as
// 1, so a move by nothing has to be left out by the caller.
void appendCount(std::string& out, std::size_t count, char final)
{
    out += "\x1B[";
    out += std::to_string(count);
    out += final;
}

void appendSequence(std::string& out, const DrawCommand& command)
{
    using Kind = DrawCommand::Kind;
    switch (command.kind) {
    case Kind::text: out += command.text; return;
    case Kind::toColumn: appendCount(out, command.count, 'G'); return;
    case Kind::up: appendCount(out, command.count, 'A'); return;
    case Kind::left: appendCount(out, command.count, 'D'); return;
    case Kind::right: appendCount(out, command.count, 'C'); return;
    // The carriage return comes first because a line feed alone may keep the column. Down 2 gives
    // CR LF LF, and down 0 only returns to the first column.
    case Kind::down:
        out += '\r';
        out.append(command.count, '\n');
        return;
    case Kind::lineStart: out += '\r'; return;
    case Kind::clearBelow: out += "\x1B[J"; return;
    case Kind::showCursor: out += "\x1B[?25h"; return;
    case Kind::beep: out += '\a'; return;
    }
}

} // namespace

void Drawing::text(std::string_view bytes)
{
    // Empty text adds no command, so empty() stays true for a drawing that was given nothing to
    // show.
    if (bytes.empty()) {
        return;
    }
    // Only the last command is looked at: a move between two texts keeps them apart, so the second
    // is still drawn after the move.
    if (!commands_.empty() && commands_.back().kind == DrawCommand::Kind::text) {
        commands_.back().text += bytes;
        return;
    }
    commands_.push_back(DrawCommand{.kind = DrawCommand::Kind::text, .text = std::string(bytes), .count = 0});
}

void Drawing::add(DrawCommand::Kind kind, std::size_t count)
{
    commands_.push_back(DrawCommand{.kind = kind, .text = {}, .count = count});
}

void Drawing::append(const Drawing& other)
{
    for (const DrawCommand& command : other.commands_) {
        // Text goes through text() so that it joins across the seam: "ab" followed by a drawing
        // that starts with "cd" leaves one command, "abcd".
        if (command.kind == DrawCommand::Kind::text) {
            text(command.text);
        } else {
            commands_.push_back(command);
        }
    }
}

std::string controlSequences(const Drawing& drawing)
{
    std::string out;
    for (const DrawCommand& command : drawing.commands()) {
        appendSequence(out, command);
    }
    return out;
}

std::string textOf(const Drawing& drawing)
{
    std::string out;
    for (const DrawCommand& command : drawing.commands()) {
        // Moves, clears and beeps are dropped without a trace: "ab", left 1, "c" gives "abc", not
        // the "ac" a screen would show.
        if (command.kind == DrawCommand::Kind::text) {
            out += command.text;
        }
    }
    return out;
}

} // namespace pathmend
