// The terminal editor session (key decoder, line editor and redraw bytes chained) over arbitrary
// key bytes, terminal widths and pauses, fed the way the terminal driver feeds it: blocks of bytes
// as read, the input going quiet after the escape delay, and a new session for the next line
// starting with the bytes the last one left unused.
//
// Input layout: byte 0 holds flags (bit 0 a UTF-8 locale, bit 1 output to a file instead of a
// terminal), byte 1 the terminal width, byte 2 the prompt's width; then key bytes, where 0xFF
// is an escape of this harness: 0xFF 0x00 is a pause longer than the escape delay, 0xFF 0x01 w
// a resize to width w, 0xFF 0x02 the end of a block read, 0xFF 0x03 a whole redraw (the program
// was stopped and continued), 0xFF 0xFF the key byte 0xFF (any other byte after 0xFF also stands
// for itself). Width 0 occurs too: the driver never passes it, but the
// editor and the renderer must not divide by it either.
//
// The harness watches the session from outside: a key decoder and a line editor of its own are
// fed the bytes the session took, and must come to the line the session shows. What must hold
// after every key applied:
// - the cursor lies within the text, on a character boundary;
// - the text holds only bytes 32 to 255;
// - the text before the index the step says to redraw from is unchanged, and with no redraw
//   the text is unchanged; the same for the steps of a block combined;
// - a line-ending step leaves the cursor at the end of the text;
// - each key is well formed: a character key holds one byte of 32 to 255 other than 127, or one
//   well-formed UTF-8 sequence in a UTF-8 locale; function keys are F1 to F20.
// And for the key decoder: a line-ending key is the last key its byte completes (the session would
// lose any after it), and after a pause nothing is pending.
// What the session writes for each event: to a terminal no control byte but ESC (always opening
// a CSI sequence), CR, LF and BEL (first, and only when a key of the block beeped), no raw C1
// byte in an 8-bit locale, and in a UTF-8 locale only well-formed characters other than the C1
// controls; a whole redraw writes the prompt and the line, and the line edits on after it; to a file exactly each key's echo in turn (the redrawn tail of the
// text, then a blank for each character the text lost) and one beep request per beeping key.
// A line ends with nothing pending in the decoder, and the bytes after its ending key go to the
// next line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_text.h"
#include "fuzz_support.h"
#include "terminal/editor_session.h"
#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/line_render.h"
#include "terminal/text_units.h"

namespace {

using pathmend::fuzz::check;
using pathmend::controlSequences;
using pathmend::DrawCommand;
using pathmend::EditorOutput;
using pathmend::EditorSession;
using pathmend::EditStep;
using pathmend::Key;
using pathmend::KeyCode;
using pathmend::LineState;
using pathmend::ScreenShape;

constexpr unsigned char kHarnessEscape = 0xFF;

// Columns of a multibyte character: a fixed pick of 0, 1 or 2, so that wide and zero-width
// characters both occur without depending on the machine's locale.
int fakeColumns(std::string_view character)
{
    unsigned sum = 0;
    for (const char byte : character) {
        sum += static_cast<unsigned char>(byte);
    }
    return static_cast<int>(sum % 3);
}

bool isBoundary(std::string_view text, std::size_t index, bool utf8)
{
    std::size_t at = 0;
    while (at < index) {
        at += pathmend::characterLength(text, at, utf8);
    }
    return at == index;
}

void checkKey(const Key& key, bool utf8)
{
    if (key.code == KeyCode::character) {
        check(!key.bytes.empty(), "a character key without bytes");
        if (key.bytes.size() == 1) {
            const auto byte = static_cast<unsigned char>(key.bytes[0]);
            check(byte >= 0x20 && byte != 0x7F, "a character key holds a control byte");
        } else {
            check(utf8 && pathmend::characterLength(key.bytes, 0, true) == key.bytes.size(),
                  "a character key of several bytes is not one UTF-8 character");
        }
    } else {
        check(key.bytes.empty(), "a key other than a character carries bytes");
    }
    if (key.code == KeyCode::function) {
        check(key.number >= 1 && key.number <= 20, "a function key outside F1 to F20");
    }
}

void checkState(const LineState& state, bool utf8)
{
    check(state.cursor <= state.text.size(), "the cursor lies past the end of the text");
    for (const char byte : state.text) {
        check(static_cast<unsigned char>(byte) >= 32, "the text holds a byte below 32");
    }
    check(isBoundary(state.text, state.cursor, utf8), "the cursor lies inside a character");
}

void checkStep(const LineState& before, const LineState& after, const EditStep& step)
{
    if (step.redrawFrom) {
        const std::size_t from = *step.redrawFrom;
        check(from <= after.text.size() && from <= before.text.size(), "the redraw starts past the text");
        check(std::string_view(after.text).substr(0, from) == std::string_view(before.text).substr(0, from),
              "the text changed before the index it is redrawn from");
    } else {
        check(after.text == before.text, "the text changed but nothing is redrawn");
    }
    if (step.done) {
        check(after.cursor == after.text.size(), "the line ended with the cursor before its end");
    }
}

void checkTerminalBytes(std::string_view out, bool utf8)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (utf8 && byte >= 0x80) {
            const std::size_t length = pathmend::utf8CharacterLength(out, i);
            check(length > 1, "a byte of no well-formed UTF-8 character sent to the terminal");
            check(!pathmend::isUtf8C1(byte, static_cast<unsigned char>(out[i + 1])),
                  "a C1 control in its UTF-8 form sent to the terminal");
            i += length - 1;
            continue;
        }
        if (byte == 0x1B) {
            check(i + 1 < out.size() && out[i + 1] == '[', "an ESC sent that opens no CSI sequence");
        } else if (byte < 0x20) {
            check(byte == '\r' || byte == '\n' || byte == '\a', "a control byte sent to the terminal");
        }
        check(byte != 0x7F, "DEL sent to the terminal");
        check(utf8 || byte < 0x80 || byte > 0x9F, "a C1 control byte sent to an 8-bit terminal");
    }
}

// What one key echoes to a file: the text's tail from the redraw index, then a blank for each
// character the text lost, one column per character.
std::string fileEcho(const LineState& before, const LineState& after, const EditStep& step, bool utf8)
{
    if (!step.redrawFrom) {
        return {};
    }
    std::string echo = after.text.substr(*step.redrawFrom);
    const std::size_t had = pathmend::countCharacters(before.text, 0, before.text.size(), utf8);
    const std::size_t has = pathmend::countCharacters(after.text, 0, after.text.size(), utf8);
    if (had > has) {
        echo.append(had - has, ' ');
    }
    return echo;
}

// The line as the session should have it, worked out from outside with a decoder and an editor
// of the harness's own fed what the session took; what each key did is checked as it is applied.
class Mirror {
public:
    explicit Mirror(bool utf8)
        : utf8_(utf8)
        , decoder_(utf8)
        , editor_(utf8)
    {
    }

    // What the keys of one event did, together.
    struct Event {
        EditStep combined;
        std::string echo; // each key's echo to a file, in turn
        std::size_t beeps = 0;
    };

    void feed(unsigned char byte, std::size_t width, Event& event)
    {
        keys_.clear();
        decoder_.feed(byte, keys_);
        check(keys_.size() <= 8, "one byte completed an implausible number of keys");
        apply(width, event);
    }

    void pause(std::size_t width, Event& event)
    {
        keys_.clear();
        decoder_.timeOut(keys_);
        check(!decoder_.pending(), "a key is still pending after the escape delay");
        apply(width, event);
    }

    bool ended() const { return ended_; }
    bool pending() const { return decoder_.pending(); }
    const LineState& line() const { return editor_.state(); }

private:
    void apply(std::size_t width, Event& event)
    {
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            check(!ended_, "keys completed after a line-ending key would be lost");
            checkKey(keys_[k], utf8_);
            const LineState before = editor_.state();
            const EditStep step = editor_.apply(keys_[k], width);
            checkState(editor_.state(), utf8_);
            checkStep(before, editor_.state(), step);
            event.combined = pathmend::combineSteps(event.combined, step);
            event.echo += fileEcho(before, editor_.state(), step, utf8_);
            event.beeps += step.beep ? 1 : 0;
            ended_ = step.done;
        }
    }

    bool utf8_;
    pathmend::KeyDecoder decoder_;
    pathmend::LineEditor editor_;
    std::vector<Key> keys_;
    bool ended_ = false;
};

// The sessions of one run, one line after another, and what the harness expects of each event.
class Harness {
public:
    explicit Harness(ScreenShape shape)
        : shape_(shape)
    {
        startLine();
    }

    void feed(unsigned char byte) { block_ += static_cast<char>(byte); }

    void pause()
    {
        endBlock();
        Mirror::Event event;
        mirror_->pause(shape_.width, event);
        checkEvent(session_->inputWentQuiet(), event);
        check(!session_->waitLimit(), "the session still waits for a key after the escape delay");
        nextLineIfEnded();
    }

    // The terminal's width is read once per block.
    void resize(std::size_t width)
    {
        endBlock();
        shape_.width = width;
        session_->resize(width);
    }

    // The block read so far reaches the session; what its line leaves goes to the next line.
    void endBlock()
    {
        std::string_view rest = block_;
        do {
            const EditorOutput output = session_->applyBytes(rest);
            check(output.used <= rest.size(), "the session took more bytes than it was given");
            check(output.used == rest.size() || session_->finished(), "bytes left unused by a line that goes on");
            Mirror::Event event;
            for (std::size_t i = 0; i < output.used; ++i) {
                mirror_->feed(static_cast<unsigned char>(rest[i]), shape_.width, event);
            }
            checkEvent(output, event);
            rest.remove_prefix(output.used);
            nextLineIfEnded();
        } while (!rest.empty());
        block_.clear();
    }

    // The program was stopped and continued: the prompt and the line drawn whole.
    void redraw()
    {
        endBlock();
        const std::string prompt(shape_.promptWidth, '>');
        const pathmend::Drawing drawing = session_->redraw(prompt);
        if (shape_.terminal) {
            const std::string bytes = controlSequences(drawing);
            check(bytes.find(prompt) != std::string::npos, "a whole redraw without the prompt");
            checkTerminalBytes(bytes, shape_.utf8);
        } else {
            check(drawing.empty(), "a whole redraw drawn to a file");
        }
    }

private:
    void startLine()
    {
        session_ = std::make_unique<EditorSession>(shape_);
        mirror_ = std::make_unique<Mirror>(shape_.utf8);
        eventStart_ = LineState{};
        if (shape_.terminal) {
            checkTerminalBytes(controlSequences(session_->start()), shape_.utf8);
        } else {
            check(session_->start().empty(), "a drawing sent to a file to start a line");
        }
    }

    void nextLineIfEnded()
    {
        if (!session_->finished()) {
            return;
        }
        check(session_->answer() == session_->line().text, "the answer is not the line's text");
        check(!session_->waitLimit() && !mirror_->pending(), "a key is pending when the line ends");
        startLine();
    }

    void checkEvent(const EditorOutput& output, const Mirror::Event& event)
    {
        check(session_->line() == mirror_->line(), "the session's line is not the line its keys make");
        check(session_->finished() == mirror_->ended(), "the session ended the line where its keys did not");
        checkStep(eventStart_, session_->line(), event.combined);
        eventStart_ = session_->line();
        if (shape_.terminal) {
            const std::string bytes = controlSequences(output.drawing);
            checkTerminalBytes(bytes, shape_.utf8);
            check(output.beeps == 0, "a beep asked for apart from the drawing on a terminal");
            const auto& commands = output.drawing.commands();
            const bool beeped = !commands.empty() && commands[0].kind == DrawCommand::Kind::beep;
            check(beeped == event.combined.beep, "a block's beep missing, or a beep no key asked for");
            check(bytes.find('\a', 1) == std::string::npos, "more than one beep in a block's redraw");
        } else {
            for (const DrawCommand& command : output.drawing.commands()) {
                check(command.kind == DrawCommand::Kind::text, "a drawing to a file holds more than text");
            }
            check(pathmend::textOf(output.drawing) == event.echo, "the echo to a file is not each key's echo in turn");
            check(output.beeps == event.beeps, "the beeps asked for differ from the keys that beeped");
        }
    }

    ScreenShape shape_;
    std::unique_ptr<EditorSession> session_;
    std::unique_ptr<Mirror> mirror_;
    std::string block_;
    LineState eventStart_; // the line before the event
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return -1;
    }
    const bool utf8 = (data[0] & 1U) != 0;
    const ScreenShape shape{.width = data[1],
                            .promptWidth = data[2],
                            .terminal = (data[0] & 2U) == 0,
                            .utf8 = utf8,
                            .columnsOf = fakeColumns};

    Harness session(shape);
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] != kHarnessEscape || i + 1 == size) {
            session.feed(data[i]);
            continue;
        }
        const unsigned char next = data[++i];
        if (next == 0x00) {
            session.pause();
        } else if (next == 0x01 && i + 1 < size) {
            session.resize(data[++i]);
        } else if (next == 0x02) {
            session.endBlock();
        } else if (next == 0x03) {
            session.redraw();
        } else {
            session.feed(kHarnessEscape);
            if (next != kHarnessEscape) {
                session.feed(next);
            }
        }
    }
    session.pause();
    return 0;
}
