// An archive's members seen as a directory tree of their own, on the same file-system interface
// as the disk: the directories are those the members' paths imply, and a path is the member's
// name inside the archive ("models/tank/tris.md2"; "" or "." is the archive's root; "\\" is read as
// "/"). Each member and directory has an identity of its own within the archive.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_reader.h"
#include "file_names/file_system.h"

namespace pathmend::archive {

class ArchiveTree final : public file_system::FileSystem {
public:
    explicit ArchiveTree(ArchiveDirectory directory);

    file_system::Status status(const std::string& path, file_system::Links links) override;
    bool list(const std::string& directory, std::vector<file_system::Entry>& entries, std::string& failure) override;

    // The member at exactly this path, or nullptr.
    const ArchiveEntry* member(const std::string& path) const;
    const ArchiveDirectory& directory() const { return directory_; }

private:
    ArchiveDirectory directory_;
    std::unordered_map<std::string, std::size_t> members_; // path -> index in directory_.entries
    std::map<std::string, std::vector<file_system::Entry>> directories_;
    // Identities within the archive: members 1 to n, in directory order, then the directories.
    std::unordered_map<std::string, std::uint64_t> directoryNumbers_;
};

} // namespace pathmend::archive
