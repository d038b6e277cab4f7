// The presence test for a file name: a directory search whose entries must pass an attribute mask.
#pragma once

#include <string>
#include <string_view>

#include "io/directory.h"

namespace pathmend {

// The mask the program tests model files with: read-only and archive entries pass.
inline constexpr unsigned kModelFileMask = attribute::kReadOnly | attribute::kArchive;

// The name of the first entry matching the pattern whose attribute bits all lie inside the
// effective mask, or the empty string when none does.
std::string fileExists(std::string_view pattern, unsigned mask, DirectorySearch& search = platformDirectorySearch());

// The mask as the search applies it: its low eight bits and every bit from 256 up, plus the
// archive bit unless the directory bit is asked for.
unsigned effectiveMask(unsigned mask);

} // namespace pathmend
