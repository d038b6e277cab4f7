// Character boundaries in typed text: UTF-8 sequences as single characters, every other byte alone.
#include "terminal/text_units.h"

namespace pathmend {

std::size_t utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool utf8ContinuationFits(unsigned char lead, std::size_t index, unsigned char byte)
{
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (index == 1) {
        switch (lead) {
        case 0xE0: low = 0xA0; break; // overlong below U+0800
        case 0xED: high = 0x9F; break; // surrogates
        case 0xF0: low = 0x90; break; // overlong below U+10000
        case 0xF4: high = 0x8F; break; // above U+10FFFF
        default: break;
        }
    }
    return byte >= low && byte <= high;
}

std::size_t characterLength(std::string_view text, std::size_t at, bool utf8)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8 ? utf8SequenceLength(lead) : 0;
    if (length == 0 || text.size() - at < length) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!utf8ContinuationFits(lead, i, static_cast<unsigned char>(text[at + i]))) {
            return 1;
        }
    }
    return length;
}

std::size_t previousCharacterStart(std::string_view text, std::size_t at, bool utf8)
{
    // A byte that can start a sequence is never inside another character, so a well-formed
    // sequence that ends exactly at `at` is the character before it; otherwise it is one byte.
    if (utf8) {
        for (std::size_t length = 2; length <= 4 && length <= at; ++length) {
            if (characterLength(text, at - length, true) == length) {
                return at - length;
            }
        }
    }
    return at - 1;
}

std::size_t characterStartAt(std::string_view text, std::size_t index, bool utf8)
{
    // Only a lead byte starts a character of several bytes, and a lead byte is never inside
    // another character.
    if (utf8) {
        for (std::size_t back = 1; back <= 3 && back <= index; ++back) {
            if (characterLength(text, index - back, true) > back) {
                return index - back;
            }
        }
    }
    return index;
}

std::size_t countCharacters(std::string_view text, std::size_t from, std::size_t to, bool utf8)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < to; i += characterLength(text, i, utf8)) {
        ++count;
    }
    return count;
}

} // namespace pathmend
