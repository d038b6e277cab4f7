// Makes outside text (arguments, stored names, typed bytes) safe to show on a terminal: control
// bytes are shown in caret notation instead of being sent as control functions, and in a UTF-8
// locale a byte that belongs to no well-formed character is shown rather than sent for the
// terminal to drop or misread.
#pragma once

#include <string>
#include <string_view>

namespace pathmend {

class Console;

// The whole text as it may be sent to a terminal, in the notation of `cat -v`:
// - C0 controls and DEL as ^X;
// - in an 8-bit locale, the C1 controls 0x80 to 0x9F as M-^X, every other byte unchanged;
// - in a UTF-8 locale, well-formed characters unchanged, except the two-byte forms of the C1
//   controls (C2 80 to C2 9F), shown as their bytes would be, M-BM-^X; every byte that is part of
//   no well-formed character (a stray continuation byte, a cut, overlong or surrogate sequence,
//   C0, C1, F5 to FF) as M- and its low seven bits, themselves caret-notated when a control.
std::string terminalSafe(std::string_view text, bool utf8);

// The whole text as it may be sent to a console that draws its code page's glyph for every byte
// and acts only on the C0 controls (a Windows console, with no virtual-terminal mode on): C0
// controls as ^X, every other byte, DEL and 128 to 255 included, unchanged.
std::string codePageConsoleSafe(std::string_view text);

// `text` as it may be sent to `console` when that is a terminal, by the rule of its kind: a
// code-page console's, or a terminal's in its locale.
std::string terminalSafeFor(const Console& console, std::string_view text);

// True when the byte is a C1 control in its two-byte UTF-8 form (given its lead byte).
bool isUtf8C1(unsigned char lead, unsigned char next);

} // namespace pathmend
