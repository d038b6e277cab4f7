// The presence test for a file name: a directory search whose entries must be plain files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "file_names/directory.h"

namespace pathmend {

// True for an entry that may be a model file: a regular file, neither hidden nor a system
// entry. Read-only and archived files pass, as do the attribute bits from 256 up that a platform
// may add (compressed, sparse and the like).
bool isPlainFile(unsigned attributes);

// The name of the first entry matching the pattern that is a plain file, or the empty string
// when none is.
std::string fileExists(std::string_view pattern, DirectorySearch& search = platformDirectorySearch());

// The entry a model file name designates, as the path to open it by, or nothing when no plain
// file qualifies. Tried in this order, the first plain file winning: the name as typed, looked
// up directly; the name lower-cased, looked up directly; then, component by component without
// regard to ASCII letter case, the first plain file in byte order. Only the last step lists a
// directory. A name whose last component holds a wildcard is searched as a pattern instead, and
// stands for itself (lower-cased) when anything qualifies; one that the search may not take as a
// pattern is found by the direct look-ups only.
std::optional<std::string> resolveModelFile(std::string_view typedPath,
                                            DirectorySearch& search = platformDirectorySearch());

} // namespace pathmend
