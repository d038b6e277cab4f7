// The key decoder: a byte-at-a-time state machine from terminal input to keys (the accepted forms
// are listed in key_decoder.h).
#include "terminal/key_decoder.h"

#include "terminal/text_units.h"

namespace pathmend {

namespace {

// Turns terminal bytes into keys one byte at a time, so a sequence may be split across reads at
// any point. ESC opens a sequence, whose parameter bytes gather in collected_ until a final byte
// names the key; a UTF-8 lead byte gathers a character in the same buffer. A byte that breaks
// either off goes to feedGround() as a fresh start, and timeOut() settles what is half received
// when input stops.
constexpr unsigned char kEsc = 0x1B;
// Parameter bytes past this many are not stored; they mark the sequence overlong, and its final
// byte then gives an ignored key instead of one read from cut parameters.
constexpr std::size_t kLongestSequence = 16;

Key plain(KeyCode code)
{
    return Key{code, {}, 0};
}

Key functionKey(int number)
{
    return Key{KeyCode::function, {}, number};
}

Key character(std::string bytes)
{
    return Key{KeyCode::character, std::move(bytes), 0};
}

bool isSequenceByte(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

bool isFinalByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// The keys both CSI and SS3 name by a letter.
Key letterKey(unsigned char final)
{
    switch (final) {
    case 'A': return plain(KeyCode::up);
    case 'B': return plain(KeyCode::down);
    case 'C': return plain(KeyCode::right);
    case 'D': return plain(KeyCode::left);
    case 'H': return plain(KeyCode::home);
    case 'F': return plain(KeyCode::end);
    default: return plain(KeyCode::ignored);
    }
}

// Letters P to S are F1 to F4: for R, 'R' - 'P' + 1 is 3. A sequence with parameters is ignored
// whole, so its letter is not typed into the line.
Key ss3Key(const std::string& parameters, unsigned char final)
{
    if (!parameters.empty()) {
        return plain(KeyCode::ignored);
    }
    if (final >= 'P' && final <= 'S') {
        return functionKey(final - 'P' + 1);
    }
    if (final == 'M') {
        return plain(KeyCode::enter);
    }
    return letterKey(final);
}

// The key a VT220-style number (CSI n ~) stands for.
Key numberedKey(int number)
{
    switch (number) {
    case 1:
    case 7: return plain(KeyCode::home);
    case 4:
    case 8: return plain(KeyCode::end);
    case 2: return plain(KeyCode::insert);
    case 3: return plain(KeyCode::deleteKey);
    case 5: return plain(KeyCode::pageUp);
    case 6: return plain(KeyCode::pageDown);
    default: break;
    }
    // F1-F20 with the gaps the VT220 numbering leaves (16, 22, 27, 30).
    static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                               23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    // The index gives the key: 17 stands at index 5, so it is F6. A number not in the table, -1
    // from singleNumber() included, ends as ignored.
    for (int i = 0; i < 20; ++i) {
        if (kFunctionNumbers[i] == number) {
            return functionKey(i + 1);
        }
    }
    return plain(KeyCode::ignored);
}

// A single decimal number of at most three digits, or -1.
int singleNumber(const std::string& parameters)
{
    // Three digits at most keep the value at 999 or below, so the sum cannot overflow.
    if (parameters.empty() || parameters.size() > 3) {
        return -1;
    }
    int value = 0;
    for (const char digit : parameters) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        value = value * 10 + (digit - '0');
    }
    return value;
}

Key csiKey(const std::string& parameters, unsigned char final)
{
    if (final == '~') {
        return numberedKey(singleNumber(parameters));
    }
    // A lone 1 is the same as no parameter. Anything more, such as 1;5 sent with a modifier held,
    // is ignored rather than taken for the bare key.
    if (parameters.empty() || parameters == "1") {
        return letterKey(final);
    }
    return plain(KeyCode::ignored);
}

} // namespace

KeyCode controlByteKey(unsigned char byte)
{
    switch (byte) {
    case 0x0D: return KeyCode::enter;
    case 0x0A: return KeyCode::ctrlEnter;
    case 0x08:
    case 0x7F: return KeyCode::backspace;
    case 0x09: return KeyCode::tab;
    case kEsc: return KeyCode::escape;
    default: return KeyCode::ignored;
    }
}

KeyDecoder::KeyDecoder(bool utf8)
    : utf8_(utf8)
{
}

void KeyDecoder::feed(unsigned char byte, std::vector<Key>& keys)
{
    switch (state_) {
    case State::ground:
        feedGround(byte, keys);
        break;
    case State::escape:
        if (byte == '[') {
            state_ = State::csi;
        } else if (byte == 'O') {
            state_ = State::ss3;
        } else if (byte == kEsc) {
            // The first ESC is now known to be the Esc key; the second may still open a sequence,
            // so the state stays.
            keys.push_back(plain(KeyCode::escape));
        } else if (utf8_ && utf8SequenceLength(byte) != 0) {
            // Alt with a character of several bytes: the whole character goes with the ESC.
            state_ = State::multibyte;
            collected_.assign(1, static_cast<char>(byte));
            withAlt_ = true;
        } else {
            // ESC and this byte count together as one Alt chord: both are swallowed, so a letter
            // here is not typed.
            keys.push_back(plain(KeyCode::ignored));
            state_ = State::ground;
        }
        break;
    case State::csi:
    case State::ss3:
    case State::linuxFunction:
        feedSequence(byte, keys);
        break;
    case State::multibyte:
        feedMultibyte(byte, keys);
        break;
    }
}

void KeyDecoder::feedGround(unsigned char byte, std::vector<Key>& keys)
{
    if (byte == kEsc) {
        state_ = State::escape;
        // What an earlier character or sequence left in collected_ must go, or it would be read as
        // parameters of this one.
        collected_.clear();
        overlong_ = false;
    } else if (byte < 0x20 || byte == 0x7F) {
        keys.push_back(plain(controlByteKey(byte)));
    } else if (utf8_ && utf8SequenceLength(byte) != 0) {
        state_ = State::multibyte;
        collected_.assign(1, static_cast<char>(byte));
        withAlt_ = false;
    } else {
        keys.push_back(character(std::string(1, static_cast<char>(byte))));
    }
}

void KeyDecoder::feedSequence(unsigned char byte, std::vector<Key>& keys)
{
    if (state_ == State::linuxFunction) {
        if (isFinalByte(byte)) {
            keys.push_back(byte >= 'A' && byte <= 'E' ? functionKey(byte - 'A' + 1) : plain(KeyCode::ignored));
            state_ = State::ground;
        } else {
            cutSequence(byte, keys);
        }
        return;
    }
    // The second [ has this meaning straight after CSI. After a parameter it falls in the final
    // byte range and ends the sequence as ignored.
    if (state_ == State::csi && byte == '[' && collected_.empty()) {
        state_ = State::linuxFunction;
    } else if (isSequenceByte(byte)) {
        if (collected_.size() < kLongestSequence) {
            collected_ += static_cast<char>(byte);
        } else {
            overlong_ = true;
        }
    } else if (isFinalByte(byte)) {
        const bool csi = state_ == State::csi;
        state_ = State::ground;
        if (overlong_) {
            keys.push_back(plain(KeyCode::ignored));
        } else {
            keys.push_back(csi ? csiKey(collected_, byte) : ss3Key(collected_, byte));
        }
    } else {
        cutSequence(byte, keys);
    }
}

// Drops the broken sequence without a key, but not the byte that broke it: an ESC there starts a
// new sequence, and a carriage return is still Enter.
void KeyDecoder::cutSequence(unsigned char byte, std::vector<Key>& keys)
{
    state_ = State::ground;
    feedGround(byte, keys);
}

void KeyDecoder::feedMultibyte(unsigned char byte, std::vector<Key>& keys)
{
    const auto lead = static_cast<unsigned char>(collected_[0]);
    if (!utf8ContinuationFits(lead, collected_.size(), byte)) {
        // The bytes so far were no character after all. Without Alt they go out one by one and the
        // new byte starts afresh: E2 82 and then a give three characters.
        flushBytesAsCharacters(keys);
        feedGround(byte, keys);
        return;
    }
    collected_ += static_cast<char>(byte);
    if (collected_.size() == utf8SequenceLength(lead)) {
        keys.push_back(withAlt_ ? plain(KeyCode::ignored) : character(collected_));
        state_ = State::ground;
    }
}

void KeyDecoder::flushBytesAsCharacters(std::vector<Key>& keys)
{
    if (withAlt_) {
        keys.push_back(plain(KeyCode::ignored));
    } else {
        for (const char byte : collected_) {
            keys.push_back(character(std::string(1, byte)));
        }
    }
    state_ = State::ground;
}

// Silence alone tells a lone ESC from the start of a sequence, so this settles it. In the ground
// state nothing is pending and no key comes out.
void KeyDecoder::timeOut(std::vector<Key>& keys)
{
    switch (state_) {
    case State::ground:
        return;
    case State::escape:
        keys.push_back(plain(KeyCode::escape));
        break;
    case State::csi:
    case State::ss3:
    case State::linuxFunction:
        keys.push_back(plain(KeyCode::ignored));
        break;
    case State::multibyte:
        flushBytesAsCharacters(keys);
        break;
    }
    state_ = State::ground;
}

} // namespace pathmend
