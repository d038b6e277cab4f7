// The key decoder as tables: bytes and pauses in, keys out.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathmend {
namespace {

// Marks where the escape delay passes with no byte in the test inputs below.
constexpr std::string_view kPause = "{pause}";

// Writes a printable ASCII character in quotes and any other character as hex, with all its bytes
// in one pair of brackets. That way <c3a9> is one key and <c3> <a9> are two.
std::string nameOf(const Key& key)
{
    switch (key.code) {
    case KeyCode::character: {
        const auto first = static_cast<unsigned char>(key.bytes[0]);
        if (key.bytes.size() == 1 && first >= 0x20 && first < 0x7F) {
            return "'" + key.bytes + "'";
        }
        std::string hex = "<";
        for (const char c : key.bytes) {
            static constexpr char kDigits[] = "0123456789abcdef";
            // The cast comes before the shift: where char is signed, a byte such as 0xE9 is
            // negative and would give an index outside the digits.
            hex += kDigits[static_cast<unsigned char>(c) >> 4];
            hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
        }
        return hex + ">";
    }
    case KeyCode::enter: return "Enter";
    case KeyCode::ctrlEnter: return "CtrlEnter";
    case KeyCode::backspace: return "Backspace";
    case KeyCode::tab: return "Tab";
    case KeyCode::escape: return "Esc";
    case KeyCode::left: return "Left";
    case KeyCode::right: return "Right";
    case KeyCode::up: return "Up";
    case KeyCode::down: return "Down";
    case KeyCode::home: return "Home";
    case KeyCode::end: return "End";
    case KeyCode::deleteKey: return "Delete";
    case KeyCode::insert: return "Insert";
    case KeyCode::pageUp: return "PgUp";
    case KeyCode::pageDown: return "PgDn";
    case KeyCode::function: return "F" + std::to_string(key.number);
    case KeyCode::ignored: return "ignored";
    }
    return "?";
}

// Feeds the input byte by byte, reporting the delay at each pause mark; names the keys.
std::string decode(std::string_view input, bool utf8)
{
    KeyDecoder decoder(utf8);
    std::vector<Key> keys;
    while (!input.empty()) {
        // The mark is looked for first, so the text "{pause}" cannot itself be tested as typed
        // input; a '{' that starts no mark is fed like any other byte.
        if (input.substr(0, kPause.size()) == kPause) {
            decoder.timeOut(keys);
            input.remove_prefix(kPause.size());
        } else {
            decoder.feed(static_cast<unsigned char>(input[0]), keys);
            input.remove_prefix(1);
        }
    }
    // Bytes the decoder still holds at the end of the input leave no name here, so an expected ""
    // can mean that a key is still incomplete.
    std::string names;
    for (const Key& key : keys) {
        names += (names.empty() ? "" : " ") + nameOf(key);
    }
    return names;
}

// One row: the input with its pause marks, and the expected names with one space between them.
struct Case {
    std::string input;
    std::string keys;
};

void expectDecoded(const std::vector<Case>& cases, bool utf8)
{
    for (const Case& c : cases) {
        // Each row gets a new decoder through decode, so an unfinished sequence cannot leak into
        // the next row. PrintToString keeps control bytes readable in a failure.
        EXPECT_EQ(decode(c.input, utf8), c.keys) << "input: " << ::testing::PrintToString(c.input);
    }
}

TEST(KeyDecoder, PlainBytesAndControlCodes)
{
    // CR and LF are told apart, as Enter and CtrlEnter, while 0x7F and 0x08 are the same key. The
    // string with the NUL needs its length of 6 given.
    expectDecoded({
                      {"az ~", "'a' 'z' ' ' '~'"},
                      {"\r", "Enter"},
                      {"\n", "CtrlEnter"},
                      {"\x7F\x08", "Backspace Backspace"},
                      {"\t", "Tab"},
                      // Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+\, Ctrl+C as a byte, NUL: ignored keys.
                      {std::string("\x1A\x13\x11\x1C\x03\0", 6), "ignored ignored ignored ignored ignored ignored"},
                      {"\xE9\x85\xFF", "<e9> <85> <ff>"},
                  },
                  false);
}

TEST(KeyDecoder, CursorAndEditingKeysInEveryForm)
{
    // The same key may come after ESC [ or ESC O, or as a number closed by '~'. A lone parameter
    // 1, as in ESC [ 1 A, is no modifier and still gives Up.
    expectDecoded({
                      {"\x1B[A\x1B[B\x1B[C\x1B[D", "Up Down Right Left"},
                      {"\x1BOA\x1BOB\x1BOC\x1BOD", "Up Down Right Left"},
                      {"\x1B[1A", "Up"},
                      {"\x1B[H\x1B[F\x1BOH\x1BOF", "Home End Home End"},
                      {"\x1B[1~\x1B[7~\x1B[4~\x1B[8~", "Home Home End End"},
                      {"\x1B[3~\x1B[2~\x1B[5~\x1B[6~", "Delete Insert PgUp PgDn"},
                      {"\x1BOM", "Enter"},
                  },
                  false);
}

TEST(KeyDecoder, FunctionKeys)
{
    // The numbers have gaps, so they cannot be turned into a key by one subtraction: 15 is F5 but
    // 17 is F6, and 21 is F10 but 23 is F11. In the last row the second '[' belongs to the
    // sequence and does not end it.
    expectDecoded({
                      {"\x1BOP\x1BOQ\x1BOR\x1BOS", "F1 F2 F3 F4"},
                      {"\x1B[11~\x1B[15~\x1B[17~\x1B[21~\x1B[23~\x1B[24~", "F1 F5 F6 F10 F11 F12"},
                      {"\x1B[25~\x1B[29~\x1B[31~\x1B[34~", "F13 F16 F17 F20"},
                      {"\x1B[[A\x1B[[E", "F1 F5"},
                  },
                  false);
}

TEST(KeyDecoder, ModifiedKeysAltLettersAndUnknownSequencesAreIgnored)
{
    // An unknown sequence must be taken up to its final byte and give one ignored key; otherwise
    // its tail would be typed into the line. Even after 40 digits the '~' still ends the key, and
    // the 'b' after it is a character.
    expectDecoded({
                      {"\x1B[1;5D\x1B[1;2A\x1B[3;5~\x1B[1;2P", "ignored ignored ignored ignored"},
                      {"\x1BO5D\x1BOa", "ignored ignored"},
                      {"\x1B[?1h\x1B[99~\x1B[16~\x1B[Z\x1B[ A", "ignored ignored ignored ignored ignored"},
                      {"\x1Bxa", "ignored 'a'"},
                      {"\x1B\x7F", "ignored"},
                      {"\x1B[" + std::string(40, '1') + "~b", "ignored 'b'"},
                  },
                  false);
}

TEST(KeyDecoder, EscapeIsToldFromSequencesByTheDelay)
{
    // A second ESC settles the first as Esc at once and then waits itself, so ESC ESC [ D gives
    // Esc and Left. A pause after ESC [ gives an ignored key, not Esc, and the late 'D' is then
    // plain text.
    expectDecoded({
                      {"\x1B", ""}, // still waiting
                      {"\x1B{pause}", "Esc"},
                      {"\x1B{pause}[D", "Esc '[' 'D'"},
                      {"\x1B\x1B{pause}", "Esc Esc"},
                      {"\x1B\x1B[D", "Esc Left"},
                      {"{pause}a{pause}", "'a'"},
                      // A sequence split across reads is still one key while the bytes keep coming.
                      {"\x1B[", ""},
                      {"\x1B[{pause}D", "ignored 'D'"},
                      {"\x1B[1;{pause}", "ignored"},
                      {"\x1BO{pause}", "ignored"},
                  },
                  false);
}

TEST(KeyDecoder, CutSequencesAreDroppedAndTheByteDecodedAfresh)
{
    // A control byte or a new ESC inside a sequence drops what came before without even an ignored
    // key, unlike a pause, and then counts as the start of a key: ESC [ 1 CR is just Enter.
    expectDecoded({
                      {"\x1B[1\r", "Enter"},
                      {"\x1B[\x1B[D", "Left"},
                      {"\x1BO\x7F", "Backspace"},
                      {"\x1B[[\x1B[C", "Right"},
                  },
                  false);
}

TEST(KeyDecoder, Utf8SequencesAreOneCharacter)
{
    // C0 AF is an overlong form and ED A0 80 an encoded surrogate, so neither is joined although
    // the bytes look like lead and continuation. After Alt, a broken character is still one
    // ignored key, but the 'x' that breaks it is kept. The literal before "a" is split because 'a'
    // would otherwise count as a hex digit of the escape.
    expectDecoded({
                      {"a\xC3\xA9z", "'a' <c3a9> 'z'"},
                      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "<e282ac> <f09f9880>"},
                      {"\xC2\x85", "<c285>"},
                      // Broken sequences: every byte a character of its own.
                      {"\xE2\x82" "a", "<e2> <82> 'a'"},
                      {"\xE2\x82{pause}", "<e2> <82>"},
                      {"\xC3\r", "<c3> Enter"},
                      {"\xC3\x1B[D", "<c3> Left"},
                      {"\xC0\xAF\xED\xA0\x80", "<c0> <af> <ed> <a0> <80>"},
                      {"\xA9\xFF", "<a9> <ff>"},
                      // Alt with a character: the whole character is part of the ignored key.
                      {"\x1B\xC3\xA9x", "ignored 'x'"},
                      {"\x1B\xE2\x82x", "ignored 'x'"},
                      {"\x1B\xE2{pause}x", "ignored 'x'"},
                  },
                  true);
    // The same bytes in an 8-bit locale are one character each.
    expectDecoded({{"\xC3\xA9", "<c3> <a9>"}, {"\xE2\x82\xAC", "<e2> <82> <ac>"}}, false);
}

TEST(KeyDecoder, PendingWhileAKeyIsIncomplete)
{
    KeyDecoder decoder(true);
    std::vector<Key> keys;
    EXPECT_FALSE(decoder.pending());
    // Pending must hold after each byte up to the 5, not just after the ESC, since a caller could
    // otherwise stop waiting in mid-sequence.
    for (const char byte : std::string("\x1B[1;5")) {
        decoder.feed(static_cast<unsigned char>(byte), keys);
        EXPECT_TRUE(decoder.pending());
    }
    decoder.feed('D', keys);
    EXPECT_FALSE(decoder.pending());
    // The first byte of a three-byte character also leaves the decoder waiting, with no ESC
    // involved.
    decoder.feed(0xE2, keys);
    EXPECT_TRUE(decoder.pending());
    decoder.timeOut(keys);
    EXPECT_FALSE(decoder.pending());
    // The modified Left counts as one ignored key, and the lone E2 comes out as a character when
    // the delay passes.
    EXPECT_EQ(keys.size(), 2u);
}

} // namespace
} // namespace pathmend
