// The places a game looks for a file, in the order it looks: for each base given, in order, an
// archive named as the base is one place; a directory is its archives first and then its loose
// files, as the classic engines search them. Within one directory the paks named pakN.pak come
// first, highest number first, then the other archives (.pak, .pk3, .pk4, .pkz, .zip) in reverse
// byte order of their names (a later name overrides an earlier one), then the loose files.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_tree.h"
#include "file_names/file_system.h"
#include "model_file/model_file.h"

namespace pathmend::batch {

// One place searched: a directory on the disk, or the root of an archive.
struct SearchPlace {
    file_system::FileSystem* files = nullptr;
    std::string base;    // the directory searched in `files` ("" for an archive's root)
    std::string archive; // the archive's path, or empty for a directory on the disk
    // The path a file found here is shown by: its path on the disk, or "archive:member".
    std::string shown(const std::string& found) const;
};

// The names of a directory's archives in the order they are searched (a table of names in, the
// order out; no file is looked at).
std::vector<std::string> archivesInSearchOrder(const std::vector<file_system::Entry>& entries);

class GameFiles {
public:
    // An archive that cannot be read, with the reason; it is left out of the places.
    struct Problem {
        std::string path;
        std::string reason;
    };
    // Reads every base's archives' directories through `archives` (a model file on the disk).
    GameFiles(file_system::FileSystem& disk, ModelFile& archives, const std::vector<std::string>& bases,
              std::vector<Problem>& problems);

    const std::vector<SearchPlace>& places() const { return places_; }

private:
    void addArchive(ModelFile& archives, const std::string& path, std::vector<Problem>& problems);

    std::vector<std::unique_ptr<archive::ArchiveTree>> trees_;
    std::vector<SearchPlace> places_;
};

} // namespace pathmend::batch
