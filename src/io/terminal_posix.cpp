// Standard input as a POSIX terminal. (Provisional line reader: canonical mode, replaced by the
// raw-mode line editor.)
#include "io/terminal_input.h"

#include <termios.h>
#include <unistd.h>

namespace pathmend {

namespace {

class PosixTerminalInput final : public TerminalInput {
public:
    bool isConsole() override
    {
        termios modes{};
        return ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &modes) == 0;
    }

    std::optional<std::string> readConsoleLine(Console& /*output*/) override
    {
        std::string line;
        unsigned char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
            if (byte >= 32) {
                line += static_cast<char>(byte);
            }
        }
        return line;
    }
};

} // namespace

TerminalInput& standardTerminalInput()
{
    static PosixTerminalInput input;
    return input;
}

void enableInterruptKey()
{
    termios modes{};
    if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ISIG) == 0) {
        modes.c_lflag |= ISIG;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
}

} // namespace pathmend
