// Entry point: the banner, the argument walk, then the renaming job on the named model file.
#include <string>
#include <vector>

#include "cli/argument_walk.h"
#include "cli/line_writers.h"
#include "io/answer_input.h"
#include "io/file_presence.h"
#include "io/process.h"
#include "io/stream_input.h"
#include "io/terminal_input.h"
#include "md2/edit_skins.h"

int main(int argc, char* argv[])
{
    using namespace pathmend;

    setUpProcess();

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
        StreamSource stream(0, [&output] { output.flush(); });
        StandardAnswerInput input(output, standardTerminalInput(), stream);
        status = editSkins(walk.inputPath, writers, input);
    }
    output.flush();
    return status;
}
