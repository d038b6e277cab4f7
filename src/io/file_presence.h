// The presence test for a file name: a directory search whose entries must pass an attribute mask.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/directory.h"

namespace pathmend {

// The mask the program tests model files with: read-only and archive entries pass.
inline constexpr unsigned kModelFileMask = attribute::kReadOnly | attribute::kArchive;

// The name of the first entry matching the pattern whose attribute bits all lie inside the
// effective mask, or the empty string when none does.
std::string fileExists(std::string_view pattern, unsigned mask, DirectorySearch& search = platformDirectorySearch());

// The entry a model file name designates, as the path to open it by, or nothing when none
// qualifies (passes the mask as fileExists applies it). Tried in this order, the first qualifying
// entry winning: the name as typed, looked up directly; the name lower-cased, looked up directly;
// then, component by component without regard to ASCII letter case, the first qualifying entry in
// byte order. Only the last step lists a directory. A name whose last component holds a wildcard
// is searched as a pattern instead, and stands for itself (lower-cased) when anything qualifies;
// one that the search may not take as a pattern is found by the direct look-ups only.
std::optional<std::string> resolveModelFile(std::string_view typedPath, unsigned mask,
                                            DirectorySearch& search = platformDirectorySearch());

// The mask as the search applies it: its low eight bits and every bit from 256 up, plus the
// archive bit unless the directory bit is asked for.
unsigned effectiveMask(unsigned mask);

} // namespace pathmend
