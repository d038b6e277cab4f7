// What every file system implementation shares.
#include "file_names/file_system.h"

#include <algorithm>

namespace pathmend::file_system {

void sortByName(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

} // namespace pathmend::file_system
