// The process's standard error, where a batch run writes its messages, its summary and, on a
// terminal, its progress line. Written straight through: each call is one message.
#pragma once

#include <string_view>

namespace pathmend {

// Writes every byte, or drops the rest on a failure (nobody is left to tell).
void writeStandardError(std::string_view bytes);
// The same for UTF-8 text: a Windows console is given every character as it is (through its
// wide calls); a file, a pipe or a POSIX terminal gets the bytes.
void writeStandardErrorText(std::string_view text);
bool standardErrorIsTerminal();
// The terminal's width in columns; 80 when it cannot be read.
int standardErrorWidth();

} // namespace pathmend
