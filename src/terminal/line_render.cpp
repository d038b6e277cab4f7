// The redraw: where each character of the line shows, and the moves, text and blanks that bring
// the screen from one state of the line to the next.
#include "terminal/line_render.h"

#include <algorithm>

#include "console/terminal_text.h"
#include "terminal/text_units.h"

namespace pathmend {

namespace {

// How one character shows: either a run of one-column ASCII bytes, which the terminal may wrap
// anywhere, or one glyph of `columns` columns, which it never splits between rows.
struct Glyph {
    std::string bytes;
    std::size_t columns = 1;
    bool singleColumnBytes = true;
};

// Where the terminal's cursor is: at an offset, or, with the wrap pending, on the last column of
// the row before it.
struct Spot {
    std::size_t offset = 0;
    bool wrapPending = false;
};

std::size_t rowOf(std::size_t offset, std::size_t width)
{
    return offset / width;
}

// A character's columns as the terminal counts them: 0 (combining), 1 or 2 (wide); an unknown
// width is taken as one column.
std::size_t glyphWidth(int columns)
{
    if (columns < 0) {
        return 1;
    }
    return static_cast<std::size_t>(columns > 2 ? 2 : columns);
}

Glyph asciiGlyph(std::string bytes)
{
    return Glyph{std::move(bytes), 0, true};
}

Glyph glyphOf(std::string_view character, const ScreenShape& shape)
{
    if (!shape.terminal) {
        return Glyph{std::string(character), 1, false};
    }
    if (shape.codePage) {
        return asciiGlyph(codePageConsoleSafe(character));
    }
    const bool multibyte = character.size() > 1;
    if (multibyte && !isUtf8C1(static_cast<unsigned char>(character[0]), static_cast<unsigned char>(character[1]))) {
        const int columns = shape.columnsOf != nullptr ? shape.columnsOf(character) : 1;
        return Glyph{std::string(character), glyphWidth(columns), false};
    }
    // A control, a C1 control or, with UTF-8, a byte of no well-formed character: shown as it is
    // in listings, in one-column ASCII, so that it takes a known width.
    return asciiGlyph(terminalSafe(character, shape.utf8));
}

// The column a glyph starts in when it is written at `offset`: a two-column glyph does not fit
// in the last column and goes to the next row.
bool needsPadding(const Glyph& glyph, std::size_t offset, std::size_t width)
{
    return !glyph.singleColumnBytes && glyph.columns == 2 && width >= 2 && offset % width == width - 1;
}

std::size_t glyphColumns(const Glyph& glyph)
{
    return glyph.singleColumnBytes ? glyph.bytes.size() : glyph.columns;
}

std::size_t offsetAfter(std::size_t offset, const Glyph& glyph, std::size_t width)
{
    return offset + (needsPadding(glyph, offset, width) ? 1 : 0) + glyphColumns(glyph);
}

// Walks the characters of `text` from byte `i`, shown at `offset`, up to byte `index`; each
// time a checkpoint is due, `mark` is told where the walk is.
template <typename Mark>
std::size_t walkOffsets(std::string_view text, std::size_t i, std::size_t offset, std::size_t index,
                        const ScreenShape& shape, Mark&& mark)
{
    while (i < index) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            // Printable ASCII, by far the most common: one column, shown as itself.
            ++offset;
            ++i;
        } else {
            const std::size_t length = characterLength(text, i, shape.utf8);
            offset = offsetAfter(offset, glyphOf(text.substr(i, length), shape), shape.width);
            i += length;
        }
        mark(i, offset);
    }
    return offset;
}

// The offset at which the character at byte `index` of `text` is shown.
std::size_t offsetOf(std::string_view text, std::size_t index, const ScreenShape& shape)
{
    return walkOffsets(text, 0, shape.promptWidth, index, shape, [](std::size_t, std::size_t) {});
}

// Places the cursor at `target` with relative moves. Within a row only moves by a count are
// used, never CR, so that a line that stays on its row is placed right even when the prompt's
// width is not known.
void moveTo(Drawing& out, Spot& spot, std::size_t target, const ScreenShape& shape)
{
    if (!spot.wrapPending && spot.offset == target) {
        return;
    }
    const std::size_t width = shape.width;
    using Kind = DrawCommand::Kind;
    Drawing moves;
    std::size_t row = rowOf(spot.offset, width);
    std::size_t column = spot.offset % width;
    if (spot.wrapPending) {
        // The cursor shows on the last column of the row before; any move clears the pending
        // wrap, a move right from there excepted.
        --row;
        column = width - 1;
        if (target == spot.offset - 1 && width > 1) {
            moves.add(Kind::left, 1);
            moves.add(Kind::right, 1);
        }
    }
    const std::size_t targetRow = rowOf(target, width);
    const std::size_t targetColumn = target % width;
    if (targetRow < row) {
        moves.add(Kind::up, row - targetRow);
    } else if (targetRow > row) {
        // LF scrolls at the bottom, so a row that is not on the screen yet comes into being.
        moves.add(Kind::down, targetRow - row);
        column = 0;
    }
    if (targetColumn > column) {
        moves.add(Kind::right, targetColumn - column);
    } else if (targetColumn < column) {
        moves.add(Kind::left, column - targetColumn);
    }
    if (shape.terminal) {
        out.append(moves);
    }
    spot = Spot{target, false};
}

void advance(Spot& spot, std::size_t columns, std::size_t width)
{
    if (columns > 0) {
        spot.offset += columns;
        spot.wrapPending = spot.offset % width == 0;
    }
}

void drawFrom(Drawing& out, Spot& spot, std::string_view text, std::size_t from, const ScreenShape& shape)
{
    for (std::size_t i = from; i < text.size();) {
        const std::size_t length = characterLength(text, i, shape.utf8);
        const Glyph glyph = glyphOf(text.substr(i, length), shape);
        if (needsPadding(glyph, spot.offset, shape.width)) {
            out.text(" ");
            advance(spot, 1, shape.width);
        }
        out.text(glyph.bytes);
        advance(spot, glyphColumns(glyph), shape.width);
        i += length;
    }
}

void blankTo(Drawing& out, Spot& spot, std::size_t end, const ScreenShape& shape)
{
    if (end > spot.offset) {
        const std::size_t count = end - spot.offset;
        out.text(std::string(count, ' '));
        advance(spot, count, shape.width);
    }
}

ScreenShape usable(ScreenShape shape)
{
    if (shape.width == 0) {
        shape.width = 1;
    }
    return shape;
}

} // namespace

bool OffsetIndex::fitsShape(const ScreenShape& shape) const
{
    return !checkpoints_.empty() && shape.width == shape_.width && shape.promptWidth == shape_.promptWidth
        && shape.terminal == shape_.terminal && shape.utf8 == shape_.utf8 && shape.columnsOf == shape_.columnsOf;
}

std::size_t OffsetIndex::offsetOf(std::string_view text, std::size_t index, const ScreenShape& givenShape)
{
    const ScreenShape shape = usable(givenShape);
    if (!fitsShape(shape)) {
        shape_ = shape;
        checkpoints_.assign(1, Checkpoint{0, shape.promptWidth});
    }
    // The last checkpoint at or before the index; the first one, at 0, always is.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), index,
                                        [](std::size_t at, const Checkpoint& point) { return at < point.index; });
    const Checkpoint from = *(after - 1);
    if (after != checkpoints_.end()) {
        // Within the part already walked: the next checkpoint lies at most a stride away.
        return walkOffsets(text, from.index, from.offset, index, shape, [](std::size_t, std::size_t) {});
    }
    // Past the last checkpoint: the walk leaves new ones behind it, and one where it ends.
    const std::size_t offset =
        walkOffsets(text, from.index, from.offset, index, shape, [this](std::size_t at, std::size_t shownAt) {
            if (at >= checkpoints_.back().index + kStride) {
                checkpoints_.push_back({at, shownAt});
            }
        });
    if (index > checkpoints_.back().index) {
        checkpoints_.push_back({index, offset});
    }
    return offset;
}

void OffsetIndex::textChangedFrom(std::size_t index)
{
    // A checkpoint at the changed index itself still holds: it depends on the bytes before it.
    while (checkpoints_.size() > 1 && checkpoints_.back().index > index) {
        checkpoints_.pop_back();
    }
}

ShownLine shownLine(const LineState& state, const ScreenShape& shape, OffsetIndex& offsets)
{
    return ShownLine{.cursorOffset = offsets.offsetOf(state.text, state.cursor, shape),
                     .endOffset = offsets.offsetOf(state.text, state.text.size(), shape)};
}

Drawing renderStart(const LineState& state, const ScreenShape& givenShape)
{
    const ScreenShape shape = usable(givenShape);
    Drawing out;
    if (!shape.terminal) {
        return out;
    }
    out.add(DrawCommand::Kind::showCursor);
    // A prompt that ends exactly at the last column leaves the wrap pending.
    Spot spot{shape.promptWidth, shape.promptWidth > 0 && shape.promptWidth % shape.width == 0};
    moveTo(out, spot, offsetOf(state.text, state.cursor, shape), shape);
    return out;
}

Drawing renderWhole(std::string_view prompt, const LineState& state, const ScreenShape& givenShape)
{
    const ScreenShape shape = usable(givenShape);
    Drawing out;
    if (!shape.terminal) {
        return out;
    }
    // Where the cursor was left is not known: the line starts again in the first column of the
    // cursor's row, with everything below it cleared.
    out.add(DrawCommand::Kind::showCursor);
    out.add(DrawCommand::Kind::lineStart);
    out.add(DrawCommand::Kind::clearBelow);
    out.text(prompt);
    Spot spot{shape.promptWidth, shape.promptWidth > 0 && shape.promptWidth % shape.width == 0};
    drawFrom(out, spot, state.text, 0, shape);
    moveTo(out, spot, offsetOf(state.text, state.cursor, shape), shape);
    return out;
}

Drawing renderStep(const LineState& before, const LineState& after, const EditStep& step,
                   const ScreenShape& shape)
{
    OffsetIndex beforeOffsets;
    OffsetIndex afterOffsets;
    return renderChange(shownLine(before, shape, beforeOffsets), after, step, shape, afterOffsets);
}

Drawing renderChange(const ShownLine& before, const LineState& after, const EditStep& step,
                     const ScreenShape& givenShape, OffsetIndex& offsets)
{
    const ScreenShape shape = usable(givenShape);
    Drawing out;
    if (step.beep && shape.terminal) {
        out.add(DrawCommand::Kind::beep);
    }
    Spot spot{before.cursorOffset, false};
    if (step.redrawFrom) {
        moveTo(out, spot, offsets.offsetOf(after.text, *step.redrawFrom, shape), shape);
        drawFrom(out, spot, after.text, *step.redrawFrom, shape);
        blankTo(out, spot, before.endOffset, shape);
    }
    moveTo(out, spot, offsets.offsetOf(after.text, after.cursor, shape), shape);
    return out;
}

} // namespace pathmend
