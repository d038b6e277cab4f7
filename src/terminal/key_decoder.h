// Turns the bytes a terminal sends for key presses into keys, one byte at a time, so that the
// line editor deals in keys only. It never waits itself: the caller reports when no further byte
// came within the escape delay (about 50 ms), which is how a lone Esc is told from a sequence.
//
// Accepted input (ESC is 0x1B; P a parameter byte 0x30-0x3F; I an intermediate byte 0x20-0x2F;
// F a final byte 0x40-0x7E):
//
//   0x0D                      Enter
//   0x0A                      CtrlEnter (Ctrl+J, Ctrl+Enter)
//   0x08, 0x7F                Backspace
//   0x09                      Tab
//   other bytes 0x00-0x1F     Ignored (Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+\ and the like)
//   0x20-0x7E, 0x80-0xFF      Character; with UTF-8 a well-formed multibyte sequence is one
//                             Character, and any byte of a broken one a Character by itself
//   ESC, then the delay       Esc
//   ESC ESC                   Esc; the second ESC starts afresh
//   ESC [ P* I* F             CSI, decoded below
//   ESC O P* I* F             SS3: A Up, B Down, C Right, D Left, H Home, F End, M Enter,
//                             P Q R S = F1-F4 (only with no P or I bytes)
//   ESC [ [ A..E              F1-F5 (Linux console)
//   ESC and any other byte    Ignored (Alt with a key); with UTF-8, ESC and a character of
//                             several bytes, or a broken start of one, are one Ignored key
//
// CSI with no parameter, or the single parameter 1: A B C D H F as for SS3.
// CSI n ~ with a single number n: 1 or 7 Home, 4 or 8 End, 2 Insert, 3 Delete, 5 PgUp, 6 PgDn,
// 11-15 F1-F5, 17-21 F6-F10, 23-26 F11-F14, 28-29 F15-F16, 31-34 F17-F20.
// Every other sequence is Ignored: more than one parameter (a Ctrl, Alt or Shift modifier, as in
// ESC [ 1 ; 5 D), private markers, intermediates, unknown numbers or finals.
//
// A sequence cut short by any other byte is dropped: an ESC starts a new sequence, any other
// byte is decoded afresh. A sequence still incomplete at the delay is Ignored.
#pragma once

#include <string>
#include <vector>

namespace pathmend {

enum class KeyCode {
    character,
    enter,
    ctrlEnter,
    backspace,
    tab,
    escape,
    left,
    right,
    up,
    down,
    home,
    end,
    deleteKey,
    insert,
    pageUp,
    pageDown,
    function,
    ignored,
};

struct Key {
    KeyCode code = KeyCode::ignored;
    std::string bytes; // the typed bytes of a character key
    int number = 0;    // 1 for F1, 2 for F2, ... (function keys)

    friend bool operator==(const Key&, const Key&) = default;
};

// The key a control byte (0x00-0x1F or 0x7F) stands for, from a terminal and a console alike:
// 0x0D Enter, 0x0A CtrlEnter, 0x08 and 0x7F Backspace, 0x09 Tab, 0x1B Esc, any other Ignored.
KeyCode controlByteKey(unsigned char byte);

class KeyDecoder {
public:
    explicit KeyDecoder(bool utf8);

    // Takes the next byte; appends the keys it completes (none, one, or a few when it shows
    // that the bytes before it were not one character).
    void feed(unsigned char byte, std::vector<Key>& keys);

    // No byte came within the escape delay: completes whatever is pending.
    void timeOut(std::vector<Key>& keys);

    // True while a key is only partly received; the caller then waits at most the escape delay.
    bool pending() const { return state_ != State::ground; }

private:
    enum class State { ground, escape, csi, ss3, linuxFunction, multibyte };

    void feedGround(unsigned char byte, std::vector<Key>& keys);
    void feedSequence(unsigned char byte, std::vector<Key>& keys);
    void feedMultibyte(unsigned char byte, std::vector<Key>& keys);
    void cutSequence(unsigned char byte, std::vector<Key>& keys);
    void flushBytesAsCharacters(std::vector<Key>& keys);

    bool utf8_;
    State state_ = State::ground;
    std::string collected_; // parameter and intermediate bytes, or the bytes of a character
    bool overlong_ = false; // more sequence bytes than any key uses
    bool withAlt_ = false;  // the character being collected came right after an ESC
};

} // namespace pathmend
