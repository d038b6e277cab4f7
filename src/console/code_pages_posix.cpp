// Names on POSIX are bytes as given: nothing is converted.
#include "console/code_pages.h"

namespace pathmend::code_pages::platform {

bool convertsNames()
{
    return false;
}

std::optional<std::string> toUtf8(Encoding /*encoding*/, std::string_view bytes)
{
    return std::string(bytes);
}

std::optional<std::string> characterIn(Encoding /*encoding*/, std::string_view character)
{
    return std::string(character);
}

unsigned ansiCodePage()
{
    return 0;
}

} // namespace pathmend::code_pages::platform
