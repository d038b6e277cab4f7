// The arguments on POSIX: the bytes the shell passed, which has already expanded any wildcards.
#include "file_names/command_line.h"

namespace pathmend {

std::vector<std::string> programArguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

std::string shownArgument(std::string_view argument)
{
    return std::string(argument);
}

} // namespace pathmend
