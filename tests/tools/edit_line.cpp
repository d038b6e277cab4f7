// Test program for the terminal line editor: edits `count` lines (default 1) after the prompt
// "New filename: ", the way an answer is asked for, and prints each line's bytes in hex, so
// that a test driving a real terminal can check exactly what was typed into the line.
//
//   edit_line [count]
//
// Output per line, after the line's own CR LF: "line <n>: <hex bytes>" (nothing after the
// colon but a space for an empty line). Exit status 2 when standard input is not a terminal.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "process/process.h"
#include "terminal/terminal_input.h"

namespace {

constexpr std::string_view kPrompt = "New filename: ";

std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace pathmend;
    int count = 1;
    if (argc > 1) {
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), count);
    }
    setUpProcess();
    Console& output = standardOutput();
    TerminalInput& terminal = standardTerminalInput();
    enableInterruptKey();
    if (!terminal.isConsole()) {
        static_cast<void>(std::fputs("edit_line: standard input is not a terminal\n", stderr));
        return 2;
    }
    for (int n = 1; n <= count; ++n) {
        output.write(kPrompt);
        const auto line = terminal.readConsoleLine(output, kPrompt);
        output.write("\r\n");
        output.write("line " + std::to_string(n) + ": " + hexOf(line.value_or(std::string())) + "\r\n");
        output.flush();
    }
    return 0;
}
