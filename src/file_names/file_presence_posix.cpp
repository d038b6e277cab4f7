// Which names may be searched as patterns on POSIX: any name that is not empty.
#include "file_names/file_presence.h"

namespace pathmend {

bool mayBePattern(std::string_view name)
{
    return !name.empty();
}

} // namespace pathmend
