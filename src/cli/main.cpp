// Entry point: the banner, the argument walk, then the renaming job on the named model file.
#include <csignal>
#include <string>
#include <vector>

#include "cli/argument_walk.h"
#include "cli/line_writers.h"
#include "io/answer_input.h"
#include "io/file_presence.h"
#include "io/stream_input.h"
#include "md2/edit_skins.h"
#include "terminal/terminal_input.h"

int main(int argc, char* argv[])
{
    using namespace pathmend;

    // A reader that goes away must not kill the run: a failed write to standard output is
    // ignored, and the model file is still written after the last answer.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    // A file size limit must fail the write-back visibly (and be reported), not kill the run.
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));

    // A closed standard stream would hand its number to the model file, which would then be read
    // as answers and written as output.
    reserveStandardStreams();
    Console& output = standardOutput();
    enableInterruptKey();
    unsigned char optionFlags = 0;
    LineWriters writers(output, optionFlags);
    printBanner(writers);

    const std::vector<std::string> arguments(argv, argv + argc);
    const WalkResult walk = walkArguments(arguments, optionFlags, writers, [](const std::string& path) {
        return !fileExists(path, kModelFileMask).empty();
    });

    int status = kJobDone;
    if (walk.end == WalkResult::End::editFile) {
        StreamSource stream(standardInputReader(), [&output] { output.flush(); });
        StandardAnswerInput input(output, standardTerminalInput(), stream);
        status = editSkins(walk.inputPath, writers, input);
    }
    output.flush();
    return status;
}
