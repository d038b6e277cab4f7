// Standard input as a terminal: tells whether it is one, and edits one answer line on it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "io/console.h"

namespace pathmend {

class TerminalInput {
public:
    virtual ~TerminalInput() = default;
    // True when standard input is a terminal (decided anew at every call).
    virtual bool isConsole() = 0;
    // Edits one line at the cursor, echoing on `output`, until Enter. The text holds only bytes
    // 32 to 255. Nothing when no line could be obtained. The text is taken to start in the
    // first column of the cursor's row.
    virtual std::optional<std::string> readConsoleLine(Console& output) = 0;
    // The same, for a line typed right after a prompt that was written from the first column
    // of a row and takes `promptWidth` columns; this is what lets a text longer than the rest
    // of the row be placed on the rows below.
    virtual std::optional<std::string> readConsoleLineAfterPrompt(Console& output, std::size_t promptWidth)
    {
        static_cast<void>(promptWidth);
        return readConsoleLine(output);
    }
};

// The process's standard input.
TerminalInput& standardTerminalInput();

// Makes sure the terminal on standard input delivers the interrupt key as a signal, so that
// Ctrl+C always ends the run.
void enableInterruptKey();

} // namespace pathmend
