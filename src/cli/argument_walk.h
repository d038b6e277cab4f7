// The walk over the command-line arguments: switches, the model file name and its presence test.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_writers.h"

namespace pathmend {

// Strips trailing and leading spaces (0x20 only).
std::string trimSpaces(std::string_view raw);

// Lower-cases A to Z only, then strips trailing and leading spaces (0x20 only).
std::string normalizeArgument(std::string_view raw);

// Appends ".md2" to a name that holds no "." anywhere.
std::string completeFileName(std::string name);

struct WalkResult {
    enum class End { usage, fileNotFound, noInputFile, editFile };
    End end = End::noInputFile;
    std::string inputPath; // the model file name as the messages show it: lower-cased, shown
    std::string openPath;  // the entry the presence test accepted, to be opened
};

// The presence test: given a file name as typed (trimmed, ".md2" completed, letter case kept),
// the path of the entry it designates, or nothing when it is not found.
using ModelFileResolver = std::function<std::optional<std::string>(const std::string& typedPath)>;

// An argument as the messages show it (on Windows, in the console's code page).
using ShownText = std::function<std::string(std::string_view argument)>;

// Walks arguments 1 onward (argument 0 is the program's own path and never examined), writing
// the option lines, warnings and errors, and says how the run ends. The usage block and the
// error lines are written here; the caller runs the job for End::editFile. Arguments are shown
// through `shown`, or as they are when it is empty.
WalkResult walkArguments(const std::vector<std::string>& arguments, unsigned char& optionFlags,
                         LineWriters& writers, const ModelFileResolver& resolve, const ShownText& shown = {});

} // namespace pathmend
