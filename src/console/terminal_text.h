// Makes outside text (arguments, stored names, typed bytes) safe to show on a terminal: control
// bytes are shown in caret notation instead of being sent as control functions.
#pragma once

#include <string>
#include <string_view>

namespace pathmend {

// Appends the visible form of one byte: C0 controls and DEL as ^X, raw C1 controls (8-bit
// locale) as M-^X; everything else unchanged.
void appendVisibleByte(std::string& out, unsigned char byte, bool utf8);

// The whole text as it may be sent to a terminal. In a UTF-8 locale the two-byte forms of the C1
// controls (C2 80 to C2 9F) are shown as their bytes would be, M-BM-^X.
std::string terminalSafe(std::string_view text, bool utf8);

// True when the byte is a C1 control in its two-byte UTF-8 form (given its lead byte).
bool isUtf8C1(unsigned char lead, unsigned char next);

} // namespace pathmend
