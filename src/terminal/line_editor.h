// The line being edited at the terminal, as a state machine fed keys: the text (bytes 32 to 255
// only, no length limit), the cursor, and for every key what the screen must be told.
//
// Keys act as follows (a "character" is one byte in an 8-bit locale, one UTF-8 sequence in a
// UTF-8 locale; the bytes stored are always the bytes typed):
//   character  inserted at the cursor; the rest of the text moves right
//   Tab        inserts 8 - (n mod 8) spaces, n the number of characters before the cursor
//   Backspace  deletes the character before the cursor; nothing at the start
//   Delete     deletes the character at the cursor; at the end a beep and no change
//   Esc        deletes the whole text; the cursor goes to its start
//   Left/Right one character; nothing at either end
//   Home/End   to the start or the end of the text
//   Up/Down    by W characters (W the terminal's width), only when the text holds at least W
//              characters before (Up) or after (Down) the cursor; otherwise nothing, no beep
//   Enter, CtrlEnter  end the line, with the cursor moved to the end first
//   other keys nothing
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "terminal/key_decoder.h"

namespace pathmend {

struct LineState {
    std::string text;
    std::size_t cursor = 0; // a byte index into text, always at a character boundary

    friend bool operator==(const LineState&, const LineState&) = default;
};

// What one key asks of the screen besides placing the cursor at its new index.
struct EditStep {
    // The text changed from this index on: it must be drawn again from there, and whatever the
    // old text showed beyond the new end must be blanked.
    std::optional<std::size_t> redrawFrom;
    bool beep = false;
    bool done = false; // the line is finished

    friend bool operator==(const EditStep&, const EditStep&) = default;
};

// Steps that follow one another as one: redrawn from the lowest index either names (the text
// before it is unchanged in both), a beep if either beeps, done if either is.
EditStep combineSteps(const EditStep& earlier, const EditStep& later);

class LineEditor {
public:
    explicit LineEditor(bool utf8, LineState start = {});

    // Applies one key; `width` is the terminal's width at this moment (for Up and Down).
    EditStep apply(const Key& key, std::size_t width);

    const LineState& state() const { return state_; }

private:
    EditStep insert(const std::string& bytes);
    EditStep insertTab();
    EditStep backspace();
    EditStep deleteAtCursor();
    EditStep changedFrom(std::size_t index);
    EditStep clear();
    EditStep moveTo(std::size_t cursor);
    EditStep moveCharacters(std::size_t count, bool forward);

    bool utf8_;
    LineState state_;
    // The characters in the text before byte countedTo_, from the last Tab's count: the next Tab
    // counts on from there instead of from the start, so a long pasted line with tabs in it costs
    // no more per Tab than a short one. Dropped when the text changes before that byte.
    std::size_t countedTo_ = 0;
    std::size_t countedCharacters_ = 0;
};

} // namespace pathmend
