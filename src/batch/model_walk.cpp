// The recursive walk in byte order, one directory level listed and sorted at a time, so memory
// grows with the depth and the widest directory, never with the number of models.
#include "batch/model_walk.h"

#include <algorithm>

#include "file_names/directory.h"

namespace pathmend::batch {

namespace {

using tree_listing::Kind;

class DiskTreeSource final : public TreeSource {
public:
    Kind kindAt(const std::string& path) override { return tree_listing::kindAt(path); }
    bool list(const std::string& directory, std::vector<tree_listing::Entry>& entries, std::string& failure) override
    {
        return tree_listing::list(directory, entries, failure);
    }
};

bool walkDirectory(TreeSource& source, const std::string& directory, ModelVisitor& visitor)
{
    std::vector<tree_listing::Entry> entries;
    std::string failure;
    if (!source.list(directory, entries, failure)) {
        visitor.problem(directory, failure);
        return true;
    }
    std::sort(entries.begin(), entries.end(),
              [](const tree_listing::Entry& a, const tree_listing::Entry& b) { return a.name < b.name; });
    for (const tree_listing::Entry& entry : entries) {
        if (entry.kind == Kind::directory) {
            if (!walkDirectory(source, joinPath(directory, entry.name), visitor)) {
                return false;
            }
        } else if (entry.kind == Kind::file && hasModelSuffix(entry.name)) {
            if (!visitor.model(joinPath(directory, entry.name))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TreeSource& diskTreeSource()
{
    static DiskTreeSource source;
    return source;
}

bool hasModelSuffix(std::string_view name)
{
    constexpr std::string_view kSuffix = ".md2";
    return name.size() >= kSuffix.size() && asciiEqualIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix);
}

std::string joinPath(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += '/';
    }
    return path.append(name);
}

bool walkModels(TreeSource& source, const std::string& path, ModelVisitor& visitor)
{
    switch (source.kindAt(path)) {
    case Kind::file:
        return visitor.model(path);
    case Kind::directory:
    case Kind::directoryLink:
        return walkDirectory(source, path, visitor);
    case Kind::missing:
        visitor.problem(path, "No such file or directory");
        return true;
    case Kind::other:
        break;
    }
    visitor.problem(path, "not a model file or a directory");
    return true;
}

} // namespace pathmend::batch
