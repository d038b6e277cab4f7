// The edit loop: waits, reads, hands the input to the editor session, draws and beeps.
#include "terminal/edit_loop.h"

#include "terminal/editor_session.h"

namespace pathmend {

namespace {

// Runs one edit as a loop around the session: it waits when `unread` is empty, hands over what was
// read, and carries out the drawing and beeps that come back. `unread` belongs to the caller, so
// input past the line's end is still there for the next call. The width is asked for again before
// each drawing step, since the window may change size between events.
std::size_t currentWidth(Console& output)
{
    const int width = output.width();
    // A width of zero or less counts as one column, so the session is never given 0.
    return width > 0 ? static_cast<std::size_t>(width) : 1;
}

void show(Keyboard& keyboard, Console& output, const EditorOutput& shown)
{
    for (std::size_t i = 0; i < shown.beeps; ++i) {
        keyboard.beep();
    }
    if (!shown.drawing.empty()) {
        output.draw(shown.drawing);
        output.flush();
    }
}

EditorOutput applyUnread(EditorSession& session, KeyboardInput& unread)
{
    if (!unread.keys.empty()) {
        EditorOutput shown = session.applyKeys(unread.keys);
        // Just the keys taken are removed; bytes waiting beside them stay for a later pass.
        unread.keys.erase(unread.keys.begin(), unread.keys.begin() + static_cast<std::ptrdiff_t>(shown.used));
        return shown;
    }
    EditorOutput shown = session.applyBytes(unread.bytes);
    unread.bytes.erase(0, shown.used);
    return shown;
}

} // namespace

std::optional<std::string> editLine(Keyboard& keyboard, Console& output, std::string_view prompt,
                                    KeyboardInput& unread, int (*columnsOf)(std::string_view))
{
    EditorSession session(ScreenShape{.width = currentWidth(output),
                                      .promptWidth = prompt.size(),
                                      .terminal = output.isTerminal(),
                                      .utf8 = output.isUtf8(),
                                      .codePage = output.drawsEveryHighByte(),
                                      .columnsOf = columnsOf});
    show(keyboard, output, EditorOutput{.drawing = session.start()});
    while (!session.finished()) {
        if (keyboard.resumed()) {
            // The shell or another program may have written to the terminal meanwhile: the
            // prompt and the line are drawn again whole.
            session.resize(currentWidth(output));
            show(keyboard, output, EditorOutput{.drawing = session.redraw(prompt)});
        }
        // Leftover input comes first: with b and Enter left over from the last line, this one ends
        // without a wait.
        if (unread.empty()) {
            output.flush();
            const Keyboard::Event event = keyboard.wait(session.waitLimit(), unread);
            if (event == Keyboard::Event::gone) {
                return std::nullopt;
            }
            if (event == Keyboard::Event::quiet) {
                session.resize(currentWidth(output));
                show(keyboard, output, session.inputWentQuiet());
            }
            if (event != Keyboard::Event::input) {
                // After a stop and continue the loop starts over, so that resumed() is asked
                // before more input is used.
                continue;
            }
        }
        session.resize(currentWidth(output));
        show(keyboard, output, applyUnread(session, unread));
    }
    return session.answer();
}

} // namespace pathmend
