// The terminal key decoder, the line editor and the redraw bytes, over arbitrary key bytes,
// terminal widths and pauses, the way the terminal driver chains them: keys are applied one by
// one, and each block of bytes read is shown with one redraw on a terminal, or key by key in a
// file.
//
// Input layout: byte 0 holds flags (bit 0 a UTF-8 locale, bit 1 output to a file instead of a
// terminal), byte 1 the terminal width, byte 2 the prompt's width; then key bytes, where 0xFF
// is an escape of this harness: 0xFF 0x00 is a pause longer than the escape delay, 0xFF 0x01 w
// a resize to width w, 0xFF 0x02 the end of a block read, 0xFF 0xFF the key byte 0xFF (any other
// byte after 0xFF also stands for itself). Width 0 occurs too: the driver never passes it, but the
// editor and the renderer must not divide by it either.
//
// What must hold after every key:
// - the cursor lies within the text, on a character boundary;
// - the text holds only bytes 32 to 255;
// - the text before the index the step says to redraw from is unchanged, and with no redraw
//   the text is unchanged; the same for the steps of a block combined;
// - a line-ending step leaves the cursor at the end of the text, is the last key its byte
//   completes, and leaves nothing pending in the decoder (the driver starts the next line afresh);
// - each key the decoder delivers is well formed: a character key holds one byte of 32 to 255
//   other than 127, or one well-formed UTF-8 sequence in a UTF-8 locale; function keys are F1 to
//   F20; after a pause nothing is pending;
// - the redraw bytes for a terminal carry no control byte but ESC (always opening a CSI
//   sequence), CR, LF and BEL, and no raw C1 byte in an 8-bit locale; to a file they are exactly
//   the redrawn tail of the text followed by blanking spaces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/line_render.h"
#include "terminal/text_units.h"

namespace {

using pathmend::fuzz::check;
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
        if (byte == 0x1B) {
            check(i + 1 < out.size() && out[i + 1] == '[', "an ESC sent that opens no CSI sequence");
        } else if (byte < 0x20) {
            check(byte == '\r' || byte == '\n' || byte == '\a', "a control byte sent to the terminal");
        }
        check(byte != 0x7F, "DEL sent to the terminal");
        check(utf8 || byte < 0x80 || byte > 0x9F, "a C1 control byte sent to an 8-bit terminal");
    }
}

void checkFileBytes(std::string_view out, const LineState& after, const EditStep& step)
{
    if (!step.redrawFrom) {
        check(out.empty(), "bytes written to a file for a step that redraws nothing");
        return;
    }
    const std::string_view tail = std::string_view(after.text).substr(*step.redrawFrom);
    check(out.substr(0, tail.size()) == tail, "the redraw to a file is not the text's tail");
    check(out.find_first_not_of(' ', tail.size()) == std::string_view::npos,
          "the redraw to a file ends in something other than blanking spaces");
}

class Session {
public:
    Session(bool utf8, ScreenShape shape)
        : utf8_(utf8)
        , shape_(shape)
        , decoder_(utf8)
        , editor_(utf8)
    {
        startLine();
    }

    void feed(unsigned char byte)
    {
        keys_.clear();
        decoder_.feed(byte, keys_);
        apply();
    }

    void pause()
    {
        keys_.clear();
        decoder_.timeOut(keys_);
        check(!decoder_.pending(), "a key is still pending after the escape delay");
        apply();
        endBlock();
    }

    // The terminal's width is read once per block.
    void resize(std::size_t width)
    {
        endBlock();
        shape_.width = width;
    }

    void endBlock()
    {
        const LineState& end = editor_.state();
        checkStep(blockStart_, end, combined_);
        if (shape_.terminal) {
            checkTerminalBytes(pathmend::renderStep(blockStart_, end, combined_, shape_), utf8_);
        }
        blockStart_ = end;
        combined_ = EditStep{};
    }

private:
    void startLine()
    {
        decoder_ = pathmend::KeyDecoder(utf8_);
        editor_ = pathmend::LineEditor(utf8_);
        blockStart_ = editor_.state();
        combined_ = EditStep{};
        if (shape_.terminal) {
            checkTerminalBytes(pathmend::renderStart(editor_.state(), shape_), utf8_);
        }
    }

    void apply()
    {
        check(keys_.size() <= 8, "one byte completed an implausible number of keys");
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            const Key& key = keys_[k];
            checkKey(key, utf8_);
            const LineState before = editor_.state();
            const EditStep step = editor_.apply(key, shape_.width);
            const LineState& after = editor_.state();
            checkState(after, utf8_);
            checkStep(before, after, step);
            combined_ = pathmend::combineSteps(combined_, step);
            if (!shape_.terminal) {
                checkFileBytes(pathmend::renderStep(before, after, step, shape_), after, step);
            }
            if (step.done) {
                check(k + 1 == keys_.size(), "keys completed after a line-ending key would be lost");
                check(!decoder_.pending(), "a key is pending when the line ends");
                endBlock();
                startLine();
                return;
            }
        }
    }

    bool utf8_;
    ScreenShape shape_;
    pathmend::KeyDecoder decoder_;
    pathmend::LineEditor editor_;
    LineState blockStart_;
    EditStep combined_;
    std::vector<Key> keys_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) {
        return -1;
    }
    const bool utf8 = (data[0] & 1U) != 0;
    ScreenShape shape;
    shape.utf8 = utf8;
    shape.terminal = (data[0] & 2U) == 0;
    shape.width = data[1];
    shape.promptWidth = data[2];
    shape.columnsOf = fakeColumns;

    Session session(utf8, shape);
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
