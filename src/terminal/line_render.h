// How the screen must be drawn to show the line being edited: the drawing commands for one edit
// step, computed from the line before and after it, so the driver only carries them out.
//
// The text starts right after the prompt; a text longer than the rest of the row goes on in the
// first column of the next rows, the way the terminal wraps it. Positions are counted as
// offsets: columns from the start of the prompt's first row, row after row, so the row of an
// offset is offset / width and its column offset % width. The width is read afresh for every
// step; after a resize the terminal is taken to have rewrapped the line (as most terminals do).
//
// Commands used (to a terminal only; console/drawing.h): the cursor shown (at the start of an
// edit, and when it is drawn whole), clear below (when the line is drawn whole), rows up, columns
// left and right, down to the first column of a later row (the only way down: it scrolls at the
// bottom, so the row after a text that fills its last row comes into being), the start of the
// row (when the line is drawn whole), and the beep.
// Moves within a row are by a count only, so a text that stays on its row is placed right even
// when the prompt's width is not known. A write that fills the last column leaves the cursor
// there with the wrap pending: the next byte written goes to the next row, a move left or up
// starts from the last column, and to stay there the cursor steps left and back right.
//
// Every character is shown so that no typed byte acts on the terminal: controls in caret
// notation, raw C1 bytes (8-bit locale; not on a code-page console) as M-^X, the UTF-8 forms of C1 controls as M-BM-^X, and,
// with UTF-8, a byte that is part of no well-formed character as its M- form.
//
// To a file or pipe the drawing holds text alone: the typed bytes, redrawn tails and blanking
// spaces, unchanged, one column per character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/drawing.h"
#include "terminal/line_editor.h"

namespace pathmend {

struct ScreenShape {
    std::size_t width = 80;      // the terminal's width in columns, at least 1
    std::size_t promptWidth = 0; // the columns the prompt before the text takes
    bool terminal = true;        // false: a file or pipe, where no cursor placement applies
    bool utf8 = false;
    // A console that draws every byte from 0x20 up as its code page's glyph (a Windows console):
    // only C0 controls are shown in notation, every other byte is one column.
    bool codePage = false;
    // Columns a multibyte UTF-8 character takes (0, 1 or 2); one each when not given.
    int (*columnsOf)(std::string_view character) = nullptr;
};

// Where the characters of one line being edited show, remembered from step to step: the offsets
// found are kept at checkpoints along the text, so finding an offset costs the characters since
// the nearest checkpoint before it, not the whole text before it, and a long line (a pasted
// megabyte) is edited at a cost per key that does not grow with its length. It serves one text
// as that text changes: every change must be reported (textChangedFrom). A new screen shape
// starts it afresh.
class OffsetIndex {
public:
    // The offset at which the character at byte `index` of `text` is shown (index a character
    // boundary or the end).
    std::size_t offsetOf(std::string_view text, std::size_t index, const ScreenShape& shape);
    // The text changed from byte `index` on (the bytes before it are as they were).
    void textChangedFrom(std::size_t index);

private:
    struct Checkpoint {
        std::size_t index;
        std::size_t offset;
    };
    // Checkpoints are made at least this many bytes apart as the text is walked past the last one.
    static constexpr std::size_t kStride = 256;

    bool fitsShape(const ScreenShape& shape) const;

    std::vector<Checkpoint> checkpoints_; // by index; the first at index 0
    ScreenShape shape_;                   // the shape the checkpoints were found for
};

// Where the screen shows the cursor and the end of the line, before a step changes it.
struct ShownLine {
    std::size_t cursorOffset = 0;
    std::size_t endOffset = 0;
};

ShownLine shownLine(const LineState& state, const ScreenShape& shape, OffsetIndex& offsets);

// The drawing that begins an edit of `state`: the cursor shown and placed at the cursor index.
Drawing renderStart(const LineState& state, const ScreenShape& shape);

// The drawing of the whole edit again, `prompt` (as the terminal was sent it, taking
// shape.promptWidth columns) and `state`, from the first column of the row the cursor is on, and
// place the cursor at the cursor index. For when the screen may no longer show the edit, such as
// after the terminal was handed to another program and back.
Drawing renderWhole(std::string_view prompt, const LineState& state, const ScreenShape& shape);

// The drawing that brings the screen from `before` to `after`, as `step` says: the beep, the text
// drawn again from the changed index with the old text's leftover blanked, and the cursor
// placed at its new index.
Drawing renderStep(const LineState& before, const LineState& after, const EditStep& step,
                   const ScreenShape& shape);
// The same from where the line showed before the step, with the offsets of `after` found
// through `offsets` (which must already know of the step's change).
Drawing renderChange(const ShownLine& before, const LineState& after, const EditStep& step,
                     const ScreenShape& shape, OffsetIndex& offsets);

} // namespace pathmend
