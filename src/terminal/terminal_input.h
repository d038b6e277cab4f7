// Standard input as a terminal: tells whether it is one, and edits one answer line on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace pathmend {

class TerminalInput {
public:
    virtual ~TerminalInput() = default;
    // True when standard input is a terminal (decided anew at every call).
    virtual bool isConsole() = 0;
    // Edits one line typed right after `prompt`, which was just written from the first column of
    // a row, as the output was sent it, one column per byte (empty: the line starts in the first
    // column), echoing on `output`, until Enter. The prompt's width is what lets a text longer
    // than the rest of the row be placed on the rows below; the prompt itself is written again
    // when the edit must be drawn whole (the program was stopped and continued). The text holds
    // only bytes 32 to 255. Nothing when no line could be obtained.
    virtual std::optional<std::string> readConsoleLine(Console& output, std::string_view prompt) = 0;
};

// The process's standard input.
TerminalInput& standardTerminalInput();

// Makes sure the terminal on standard input delivers the interrupt key as a signal, so that
// Ctrl+C always ends the run.
void enableInterruptKey();

} // namespace pathmend
