// The editor's redraw bytes taken apart into what a console without control sequences carries
// out with its own calls: runs of text, cursor moves by a count, CR, LF, the cursor shown, the
// beep. The redraw only ever holds the sequences its renderer lists (line_render.h), and typed
// text shows control bytes in caret notation, so every ESC starts one of those; anything else
// after an ESC is dropped rather than shown, so that no control sequence reaches the console.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pathmend {

enum class RedrawAction {
    text,           // write `text` at the cursor
    cursorUp,       // `count` rows up, same column
    cursorRight,    // `count` columns right, same row
    cursorLeft,     // `count` columns left, same row
    carriageReturn, // to the first column of the row
    lineFeed,       // to the next row (scrolling at the bottom)
    showCursor,
    beep,
};

struct RedrawPart {
    RedrawAction action = RedrawAction::text;
    std::string_view text; // the bytes of a text run; a view into the redraw
    std::size_t count = 0; // the rows or columns of a move

    friend bool operator==(const RedrawPart&, const RedrawPart&) = default;
};

std::vector<RedrawPart> splitRedraw(std::string_view redraw);

} // namespace pathmend
