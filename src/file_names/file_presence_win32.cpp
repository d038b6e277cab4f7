// Which names may be searched as patterns on Windows: those the ANSI code page holds, since in
// any other a "?" may stand for a letter the conversion lost.
#include "file_names/file_presence.h"

#include "file_names/wide_path_win32.h"

namespace pathmend {

bool mayBePattern(std::string_view name)
{
    return !name.empty() && fitsAnsiCodePage(name);
}

} // namespace pathmend
