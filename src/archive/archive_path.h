// How a file inside an archive is named: the archive's path, a colon, and the member's path
// inside it, "baseq2/pak0.pak:models/tank/tris.md2". The name is split at the first colon that
// follows an archive suffix (.pak, .pk3, .pk4, .pkz, .zip in any letter case), so a drive letter
// ("C:\games\pak0.pak:models/a.md2") and colons inside the member's path stay whole; the
// member's path is written with "/" whatever the platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pathmend::archive {

struct ArchivePath {
    std::string archive; // the archive file's path
    std::string member;  // the member's path inside it
};

std::optional<ArchivePath> splitArchivePath(std::string_view path);

std::string archiveMemberPath(std::string_view archive, std::string_view member);

// A member's path as the archive's tree knows it: "\\" read as "/" (some archives are written
// with either), so that a path joined with the platform's separator finds it too.
std::string memberKey(std::string_view name);

} // namespace pathmend::archive
