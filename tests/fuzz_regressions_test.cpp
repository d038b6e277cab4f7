// Inputs with which the fuzz targets found faults, replayed as the terminal sent them: through the
// key decoder into the line editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"

namespace pathmend {
namespace {

// In a UTF-8 locale, stray bytes brought together by an edit become one character; the cursor
// used to stay inside it. It goes to the joined character's start, and the redraw starts there.
TEST(FuzzRegressions, BytesJoinedIntoOneCharacterNeverHoldTheCursor)
{
    struct Case {
        const char* name;
        std::string typed; // the pause longer than the escape delay comes after these bytes
        std::size_t width;
    };
    const Case cases[] = {
        // The fuzzer's input: a lone continuation byte, Up on a one-column terminal (to the
        // start), then a lead byte that the pause completes.
        {"lead byte typed before a lone continuation byte", "\x8A\x1B[A\xC8", 1},
        {"Backspace removes the character between the two", "\xC8x\x8A\x1B[D\x7F", 80},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder(true);
        LineEditor editor(true);
        std::vector<Key> keys;
        std::size_t lastRedraw = 99;
        for (const char byte : c.typed) {
            decoder.feed(static_cast<unsigned char>(byte), keys);
        }
        decoder.timeOut(keys);
        for (const Key& key : keys) {
            const EditStep step = editor.apply(key, c.width);
            if (step.redrawFrom) {
                lastRedraw = *step.redrawFrom;
            }
        }
        EXPECT_EQ(editor.state().text, "\xC8\x8A") << c.name;
        EXPECT_EQ(editor.state().cursor, 0U) << c.name;
        EXPECT_EQ(lastRedraw, 0U) << c.name;
    }
}

} // namespace
} // namespace pathmend
