// The tree is built once from the directory: each member's name adds its file entry and the
// directory entries above it.
#include "archive/archive_tree.h"

#include "archive/archive_path.h"


namespace pathmend::archive {

namespace {

constexpr std::string_view kNotThere = "No such file or directory";

// The tree's own form of a path: "/" between components, "" for the root.
std::string treePath(const std::string& path)
{
    return path == "." ? std::string() : memberKey(path);
}

} // namespace

ArchiveTree::ArchiveTree(ArchiveDirectory directory)
    : directory_(std::move(directory))
{
    // Each directory's entries by name first, so that a name many members pass through is
    // added once; std::map keeps them in byte order.
    std::map<std::string, std::map<std::string, file_system::Kind>> tree;
    tree[""];
    for (std::size_t i = 0; i < directory_.entries.size(); ++i) {
        const std::string name = memberKey(directory_.entries[i].name);
        members_.emplace(name, i);
        std::size_t start = 0;
        for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
            const std::string parent = start == 0 ? std::string() : name.substr(0, start - 1);
            tree[parent].emplace(name.substr(start, slash - start), file_system::Kind::directory);
            tree[name.substr(0, slash)];
            start = slash + 1;
        }
        const std::string parent = start == 0 ? std::string() : name.substr(0, start - 1);
        tree[parent].emplace(name.substr(start), file_system::Kind::file);
    }
    std::uint64_t number = directory_.entries.size();
    for (const auto& [path, names] : tree) {
        directoryNumbers_[path] = ++number;
        std::vector<file_system::Entry>& entries = directories_[path];
        entries.reserve(names.size());
        for (const auto& [name, kind] : names) {
            entries.push_back({name, kind, false, false});
        }
    }
}

file_system::Status ArchiveTree::status(const std::string& path, file_system::Links /*links*/)
{
    file_system::Status status;
    const std::string inside = treePath(path);
    if (const ArchiveEntry* found = member(inside)) {
        status.kind = file_system::Kind::file;
        status.size = found->size;
        status.identity = {0, static_cast<std::uint64_t>(found - directory_.entries.data()) + 1};
    } else if (directories_.contains(inside)) {
        status.kind = file_system::Kind::directory;
        status.identity = {0, directoryNumbers_.at(inside)};
    } else {
        status.failure = kNotThere;
    }
    return status;
}

bool ArchiveTree::list(const std::string& directory, std::vector<file_system::Entry>& entries, std::string& failure)
{
    entries.clear();
    const auto found = directories_.find(treePath(directory));
    if (found == directories_.end()) {
        failure = kNotThere;
        return false;
    }
    entries = found->second;
    return true;
}

const ArchiveEntry* ArchiveTree::member(const std::string& path) const
{
    const auto found = members_.find(memberKey(path));
    return found == members_.end() ? nullptr : &directory_.entries[found->second];
}

} // namespace pathmend::archive
