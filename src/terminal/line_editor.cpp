// The line editor: what each key does to the text and the cursor, and what it asks of the screen.
#include "terminal/line_editor.h"

#include <algorithm>

#include "terminal/text_units.h"

namespace pathmend {

namespace {

constexpr std::size_t kTabStop = 8;

// Only bytes 32 to 255 go into the text.
bool storable(const std::string& bytes)
{
    // The cast matters where char is signed: byte 0xC3 would otherwise compare as negative and be
    // refused. The empty check is separate because all_of is true of an empty string.
    return !bytes.empty()
        && std::ranges::all_of(bytes, [](char byte) { return static_cast<unsigned char>(byte) >= 32; });
}

} // namespace

EditStep combineSteps(const EditStep& earlier, const EditStep& later)
{
    std::optional<std::size_t> redrawFrom = earlier.redrawFrom;
    // A step without an index redraws nothing, so the other step's index stands; with 12 and 5 the
    // result is 5.
    if (later.redrawFrom && (!redrawFrom || *later.redrawFrom < *redrawFrom)) {
        redrawFrom = later.redrawFrom;
    }
    return EditStep{.redrawFrom = redrawFrom, .beep = earlier.beep || later.beep, .done = earlier.done || later.done};
}

LineEditor::LineEditor(bool utf8, LineState start)
    : utf8_(utf8)
    , state_(std::move(start))
{
}

EditStep LineEditor::apply(const Key& key, std::size_t width)
{
    switch (key.code) {
    case KeyCode::character: return storable(key.bytes) ? insert(key.bytes) : EditStep{};
    case KeyCode::tab: return insertTab();
    case KeyCode::backspace: return backspace();
    case KeyCode::deleteKey: return deleteAtCursor();
    case KeyCode::escape: return clear();
    case KeyCode::left: return moveCharacters(1, false);
    case KeyCode::right: return moveCharacters(1, true);
    case KeyCode::home: return moveTo(0);
    case KeyCode::end: return moveTo(state_.text.size());
    // The distance is counted in characters, not columns: at width 80, Up from character 100
    // reaches 20, and from character 60 does nothing.
    case KeyCode::up: return moveCharacters(width, false);
    case KeyCode::down: return moveCharacters(width, true);
    case KeyCode::enter:
    case KeyCode::ctrlEnter: {
        EditStep step = moveTo(state_.text.size());
        step.done = true;
        return step;
    }
    default: return EditStep{};
    }
}

EditStep LineEditor::insert(const std::string& bytes)
{
    const std::size_t at = state_.cursor;
    state_.text.insert(at, bytes);
    state_.cursor += bytes.size();
    return changedFrom(at);
}

EditStep LineEditor::insertTab()
{
    // The kept count covers bytes up to countedTo_ and cannot be run backwards, so a cursor left
    // of it means counting again from the start.
    if (state_.cursor < countedTo_) {
        countedTo_ = 0;
        countedCharacters_ = 0;
    }
    const std::size_t before = countedCharacters_ + countCharacters(state_.text, countedTo_, state_.cursor, utf8_);
    countedTo_ = state_.cursor;
    countedCharacters_ = before;
    // With 3 characters before the cursor this adds 5 spaces; with 8 it adds a full 8, never none.
    // The insertion is at countedTo_, not before it, so the count just stored survives.
    return insert(std::string(kTabStop - before % kTabStop, ' '));
}

EditStep LineEditor::backspace()
{
    if (state_.cursor == 0) {
        return EditStep{};
    }
    const std::size_t start = previousCharacterStart(state_.text, state_.cursor, utf8_);
    state_.text.erase(start, state_.cursor - start);
    state_.cursor = start;
    return changedFrom(start);
}

EditStep LineEditor::deleteAtCursor()
{
    if (state_.cursor == state_.text.size()) {
        return EditStep{.redrawFrom = std::nullopt, .beep = true};
    }
    state_.text.erase(state_.cursor, characterLength(state_.text, state_.cursor, utf8_));
    return changedFrom(state_.cursor);
}

// Every edit but clear() ends here, after the text and cursor are updated. For example, with
// UTF-8, deleting the x between stray bytes C3 and A9 joins them into one character, so the cursor
// goes from 1 to 0 and the redraw starts at 0.
EditStep LineEditor::changedFrom(std::size_t index)
{
    // Stray UTF-8 bytes brought together may now form one character that starts before the
    // change and holds the cursor: it is redrawn whole, and the cursor goes to its start.
    state_.cursor = characterStartAt(state_.text, state_.cursor, utf8_);
    const std::size_t from = characterStartAt(state_.text, index, utf8_);
    // Compares the adjusted start, not index, since a joined character can reach back into the
    // counted part. A change exactly at countedTo_ leaves the count valid.
    if (from < countedTo_) {
        countedTo_ = 0;
        countedCharacters_ = 0;
    }
    return EditStep{.redrawFrom = from};
}

EditStep LineEditor::clear()
{
    if (state_.text.empty()) {
        return EditStep{};
    }
    state_.text.clear();
    state_.cursor = 0;
    // This path bypasses changedFrom, so the Tab count must be dropped here.
    countedTo_ = 0;
    countedCharacters_ = 0;
    return EditStep{.redrawFrom = 0};
}

EditStep LineEditor::moveTo(std::size_t cursor)
{
    // Nothing is checked here: callers pass 0, the text's size or a boundary reached by walking.
    state_.cursor = cursor;
    return EditStep{};
}

EditStep LineEditor::moveCharacters(std::size_t count, bool forward)
{
    // Walks first and commits only when the whole distance exists.
    std::size_t at = state_.cursor;
    for (std::size_t moved = 0; moved < count; ++moved) {
        if (forward ? at == state_.text.size() : at == 0) {
            return EditStep{};
        }
        at = forward ? at + characterLength(state_.text, at, utf8_) : previousCharacterStart(state_.text, at, utf8_);
    }
    return moveTo(at);
}

} // namespace pathmend
