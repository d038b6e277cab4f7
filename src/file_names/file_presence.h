// The presence test for a file name: a search whose entries must be plain files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "file_names/file_system.h"
#include "file_names/path_text.h"

namespace pathmend {

// True for an entry that may be a model file: a regular file (links followed) that the platform
// does not call hidden (on Windows: neither hidden nor a system file).
bool isPlainFile(file_system::Kind kind, bool hidden);

// False for a name that must not be searched as a pattern even when it holds a wildcard (on
// Windows: a name the ANSI code page cannot hold, whose "?" may stand for a lost letter).
bool mayBePattern(std::string_view name);

// The name of the first entry matching the pattern that is a plain file, or the empty string when
// none is. The last component is a wildcard pattern, or a name compared without regard to ASCII
// letter case; the directory part is resolved the same way.
std::string fileExists(std::string_view pattern, file_system::FileSystem& files = file_system::disk(),
                       const PathStyle& style = platformPaths());

// The entry a model file name designates, as the path to open it by, or nothing when no plain
// file qualifies. Tried in this order, the first plain file winning: the name as typed, looked
// up directly; the name lower-cased, looked up directly; then, component by component without
// regard to ASCII letter case, the first plain file in byte order. Only the last step lists a
// directory. A name whose last component holds a wildcard is searched as a pattern instead, and
// stands for itself (lower-cased) when anything qualifies; one that may not be a pattern
// (`patternAllowed` false) is found by the direct look-ups only.
std::optional<std::string> resolveModelFile(std::string_view typedPath,
                                            file_system::FileSystem& files = file_system::disk(),
                                            bool (*patternAllowed)(std::string_view) = mayBePattern,
                                            const PathStyle& style = platformPaths());

} // namespace pathmend
