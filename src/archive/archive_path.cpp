// The archive-and-member name, split and joined.
#include "archive/archive_path.h"

#include <algorithm>

#include "archive/archive_reader.h"

namespace pathmend::archive {

// Each colon is tried in turn until the text before it ends in an archive suffix. For
// "C:\a.pak:b.md2", "C" fails and "C:\a.pak" matches.
std::optional<ArchivePath> splitArchivePath(std::string_view path)
{
    for (std::size_t colon = path.find(':'); colon != std::string_view::npos; colon = path.find(':', colon + 1)) {
        const std::string_view archive = path.substr(0, colon);
        // A colon with nothing after it names no member, so "pak0.pak:" is treated as a plain
        // path.
        if (hasArchiveSuffix(archive) && colon + 1 < path.size()) {
            return ArchivePath{std::string(archive), std::string(path.substr(colon + 1))};
        }
    }
    return std::nullopt;
}

std::string archiveMemberPath(std::string_view archive, std::string_view member)
{
    return std::string(archive).append(1, ':').append(member);
}

std::string memberKey(std::string_view name)
{
    std::string key(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

} // namespace pathmend::archive
