// Entry point: the banner, the argument walk, then the renaming job on the named model file.
#include <string>
#include <vector>

#include "answers/answer_input.h"
#include "answers/stream_input.h"
#include "cli/argument_walk.h"
#include "cli/banner.h"
#include "console/line_writers.h"
#include "file_names/command_line.h"
#include "file_names/file_presence.h"
#include "md2/edit_skins.h"
#include "model_file/disk_model_file.h"
#include "process/process.h"
#include "terminal/terminal_input.h"

int main(int argc, char* argv[])
{
    using namespace pathmend;

    setUpProcess();
    Console& output = standardOutput();
    enableInterruptKey();
    unsigned char optionFlags = 0;
    LineWriters writers(output);
    printBanner(writers);

    const std::vector<std::string> arguments = programArguments(argc, argv);
    // The lambda passes on the name as typed, while shownArgument shapes only the text for
    // messages. The walk must finish before the job, which needs both paths from its result.
    const WalkResult walk = walkArguments(
        arguments, optionFlags, writers,
        [](const std::string& typedPath) { return resolveModelFile(typedPath); }, shownArgument);

    // This status stands for every other way the walk can end, including a file not found; only
    // editSkins replaces it.
    int status = kJobDone;
    if (walk.end == WalkResult::End::editFile) {
        StreamSource stream(standardInputReader(), [&output] { output.flush(); });
        StandardAnswerInput input(output, standardTerminalInput(), stream);
        DiskModelFile file;
        status = editSkins(file, walk.inputPath, walk.openPath, writers, input);
    }
    // Reached on every path: BufferedOutput has no destructor that sends its remaining bytes, so
    // text kept for a file or pipe has to be pushed out here.
    output.flush();
    return status;
}
