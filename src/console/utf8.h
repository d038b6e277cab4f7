// Well-formed UTF-8: which bytes make one character. Shared by what is shown on a terminal and by
// the line editor, so that both split a text into the same characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace pathmend {

// The number of bytes a UTF-8 sequence starting with `lead` takes (2 to 4), or 0 when `lead`
// cannot start a multibyte sequence.
std::size_t utf8SequenceLength(unsigned char lead);

// True when `byte` may follow the bytes [lead, ...] seen so far at position `index` (1 to 3) of a
// well-formed sequence: a continuation byte, in the narrower range the lead demands for the
// second byte (no overlong forms, no surrogates, nothing above U+10FFFF).
bool utf8ContinuationFits(unsigned char lead, std::size_t index, unsigned char byte);

// Length of the well-formed multibyte sequence that starts at `at` (at < text.size()), or 1 when
// the byte there starts none (ASCII, or a byte that belongs to no well-formed character).
std::size_t utf8CharacterLength(std::string_view text, std::size_t at);

} // namespace pathmend
