// The recursive walk in byte order, one directory level listed at a time, so memory grows with
// the depth and the widest directory (and one identity per model handed on), never with the
// number of entries passed over.
#include "batch/model_walk.h"

#include <algorithm>

#include "archive/archive_reader.h"
#include "file_names/letter_case.h"
#include "file_names/path_text.h"
#include "file_names/wildcard.h"

namespace pathmend::batch {

namespace {

using file_system::Kind;
using file_system::Links;

// An empty relative path stands for the top of the walk, so names there get no leading slash: ""
// and "a" give "a", then "a" and "b" give "a/b". The separator is "/" whatever the path style,
// because exclusion patterns are matched against this text.
std::string below(const std::string& relative, std::string_view name)
{
    return relative.empty() ? std::string(name) : relative + "/" + std::string(name);
}

} // namespace

bool hasModelSuffix(std::string_view name)
{
    constexpr std::string_view kSuffix = ".md2";
    // The length test has to come first: for a shorter name the subtraction would wrap and substr
    // would throw.
    return name.size() >= kSuffix.size() && asciiEqualIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix);
}

ModelWalk::ModelWalk(file_system::FileSystem& files, WalkOptions options, const PathStyle& style)
    : files_(files)
    , options_(std::move(options))
    , style_(style)
{
}

bool ModelWalk::walkTyped(const std::string& path, ModelVisitor& visitor)
{
    // When nothing resolves, the path goes on as typed, so a problem is reported under the text
    // the user gave.
    return walkPath(resolveExistingPath(files_, path, style_).value_or(path), visitor);
}

bool ModelWalk::walkListed(const std::string& path, ModelVisitor& visitor)
{
    return walkPath(path, visitor);
}

// False comes back only when the visitor asked to stop. A path that cannot be walked is reported
// and still gives true, so the caller can go on to its next path.
bool ModelWalk::walkPath(const std::string& path, ModelVisitor& visitor)
{
    const file_system::Status status = files_.status(path, Links::follow);
    switch (status.kind) {
    case Kind::file:
        if (archive::hasArchiveSuffix(path)) {
            return visitor.archive(path, true);
        }
        return visitOnce(path, status.identity, visitor); // a file named by the user is a model whatever its name
    case Kind::directory:
        // Started afresh for each path, with the top directory itself, so a link back to the top
        // is caught too. modelsSeen_ is kept between paths, which is how overlapping arguments are
        // noticed.
        directoriesEntered_ = {status.identity};
        return walkDirectory(path, "", visitor);
    case Kind::missing:
        visitor.problem(path, status.failure);
        return true;
    case Kind::other:
        break;
    }
    visitor.problem(path, "not a model file or a directory");
    return true;
}

bool ModelWalk::visitOnce(const std::string& path, const file_system::Identity& identity, ModelVisitor& visitor)
{
    // An identity equal to the default one is neither looked up nor stored; otherwise all models
    // without a distinct identity would count as one file, and only the first would be handed on.
    if (identity != file_system::Identity{} && !modelsSeen_.insert(identity).second) {
        return true;
    }
    return visitor.model(path);
}

bool ModelWalk::excluded(std::string_view name, const std::string& relative) const
{
    return std::ranges::any_of(options_.excludes, [&](const std::string& pattern) {
        const bool byPath = pattern.find('/') != std::string::npos;
        return wildcardMatches(pattern, byPath ? std::string_view(relative) : name, {true, false});
    });
}

bool ModelWalk::walkDirectory(const std::string& directory, const std::string& relative, ModelVisitor& visitor)
{
    std::vector<file_system::Entry> entries;
    std::string failure;
    // A directory that cannot be listed costs only its own subtree: true lets the caller go on
    // with the entries beside it.
    if (!files_.list(directory, entries, failure)) {
        visitor.problem(directory, failure);
        return true;
    }
    for (const file_system::Entry& entry : entries) {
        const std::string relativePath = below(relative, entry.name);
        // Passing over a directory here leaves out everything below it, as it is never listed.
        if ((entry.name.starts_with('.') && !options_.hidden) || (entry.isLink && !options_.followLinks)
            || excluded(entry.name, relativePath)) {
            continue;
        }
        const bool isModel = entry.kind == Kind::file && hasModelSuffix(entry.name);
        const bool isArchive = entry.kind == Kind::file && archive::hasArchiveSuffix(entry.name);
        if (entry.kind != Kind::directory && !isModel && !isArchive) {
            continue;
        }
        const std::string path = joinPath(directory, entry.name, style_);
        // The listing may be out of date and carries no identity used here, so the branches below
        // go by this status. An entry whose kind no longer fits is dropped without a report,
        // unless it is now a directory.
        const file_system::Status status = files_.status(path, Links::follow);
        if (status.kind == Kind::missing) {
            visitor.problem(path, status.failure); // gone since the directory was read
            continue;
        }
        if (isArchive && status.kind == Kind::file) {
            if (!visitor.archive(path, false)) {
                return false;
            }
            continue;
        }
        if (isModel && status.kind == Kind::file) {
            if (!visitOnce(path, status.identity, visitor)) {
                return false;
            }
            continue;
        }
        if (status.kind != Kind::directory) {
            continue;
        }
        // Only the directories on the way down to this one are compared, which is enough to end a
        // loop. Two links to one directory side by side are both walked, and visitOnce holds back
        // the repeated models.
        if (status.identity != file_system::Identity{}
            && std::ranges::find(directoriesEntered_, status.identity) != directoriesEntered_.end()) {
            visitor.problem(path, "not followed: it leads back to a directory above it");
            continue;
        }
        directoriesEntered_.push_back(status.identity);
        const bool goOn = walkDirectory(path, relativePath, visitor);
        // Popped before the result is tested, so the list matches the caller's level again even
        // when the walk stops.
        directoriesEntered_.pop_back();
        if (!goOn) {
            return false;
        }
    }
    return true;
}

} // namespace pathmend::batch
