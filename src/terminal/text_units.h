// Characters in typed text. In a UTF-8 locale a well-formed multibyte sequence is one character;
// every other byte (ASCII, or a byte that belongs to no well-formed sequence) is a character of
// its own. In an 8-bit locale every byte is a character.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/utf8.h"

namespace pathmend {

// Length in bytes of the character that starts at `at` (at < text.size()).
std::size_t characterLength(std::string_view text, std::size_t at, bool utf8);

// Start of the character that ends at `at` (0 < at <= text.size(), `at` a character boundary).
std::size_t previousCharacterStart(std::string_view text, std::size_t at, bool utf8);

// Start of the character that holds byte `index` (index itself when it is a boundary or the end).
// Inserting or deleting bytes can join a stray lead byte and stray continuation bytes into one
// character, so an index that was a boundary may no longer be one.
std::size_t characterStartAt(std::string_view text, std::size_t index, bool utf8);

// The number of characters in text[from, to), both character boundaries.
std::size_t countCharacters(std::string_view text, std::size_t from, std::size_t to, bool utf8);

} // namespace pathmend
