// The models a run goes through: each path given is a model file, or a directory walked
// recursively for files whose name ends in ".md2" in any letter case, in byte order of the
// names at every level; links to directories are not followed inside the walk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_names/tree_listing.h"

namespace pathmend::batch {

// The file system as the walk sees it; tree_listing on disk, a fake in tests.
class TreeSource {
public:
    virtual ~TreeSource() = default;
    virtual tree_listing::Kind kindAt(const std::string& path) = 0;
    virtual bool list(const std::string& directory, std::vector<tree_listing::Entry>& entries,
                      std::string& failure) = 0;
};

TreeSource& diskTreeSource();

// True when the name ends in ".md2", ASCII letter case ignored.
bool hasModelSuffix(std::string_view name);

// The directory and the name with one separator between them.
std::string joinPath(std::string_view directory, std::string_view name);

class ModelVisitor {
public:
    virtual ~ModelVisitor() = default;
    // One model; false stops the walk (an interrupt).
    virtual bool model(const std::string& path) = 0;
    // A path that cannot be walked: missing, unreadable, or not a file or directory.
    virtual void problem(const std::string& path, std::string_view reason) = 0;
};

// Walks one path given on the command line (or read from standard input). False when the
// visitor stopped the walk.
bool walkModels(TreeSource& source, const std::string& path, ModelVisitor& visitor);

} // namespace pathmend::batch
