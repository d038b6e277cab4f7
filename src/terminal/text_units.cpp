// Character boundaries in typed text: UTF-8 sequences as single characters, every other byte alone.
#include "terminal/text_units.h"

namespace pathmend {

std::size_t characterLength(std::string_view text, std::size_t at, bool utf8)
{
    return utf8 ? utf8CharacterLength(text, at) : 1;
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
