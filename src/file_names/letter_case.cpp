// The letter-case walk: depth first over the directory variants, with a memory of the
// (directory, rest of the path) pairs already searched in vain.
#include "file_names/letter_case.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "file_names/wildcard.h"

namespace pathmend {

namespace {

using file_system::Entry;
using file_system::FileSystem;
using file_system::Kind;
using file_system::Links;

// The directory itself, or "." for the empty path, without a copy.
const std::string& orHere(const std::string& directory)
{
    static const std::string here = ".";
    return directory.empty() ? here : directory;
}

class LetterCaseWalk {
public:
    LetterCaseWalk(FileSystem& files, LastComponent last, const AcceptEntry& accept, const PathStyle& style)
        : files_(files)
        , last_(last)
        , accept_(accept)
        , style_(style)
    {
    }

    std::optional<std::string> from(const std::string& directory, std::span<const std::string_view> rest,
                                    std::string_view lastName)
    {
        if (!firstVisit(directory, rest, lastName)) {
            return std::nullopt;
        }
        if (rest.empty()) {
            if (leaves_ != nullptr) {
                leaves_->push_back(directory);
                return std::nullopt;
            }
            return inDirectory(directory, lastName);
        }
        const std::string_view component = rest.front();
        if (component == "." || component == "..") {
            return from(joinPath(directory, component, style_), rest.subspan(1), lastName);
        }
        for (const std::string& variant : directoryVariants(directory, component)) {
            if (std::optional<std::string> found = from(joinPath(directory, variant, style_), rest.subspan(1), lastName)) {
                return found;
            }
        }
        return std::nullopt;
    }

    // Collects the directories the walk reaches at the end of the directory part, in the order it
    // reaches them, in place of looking into them.
    void collectInto(std::vector<std::string>& leaves) { leaves_ = &leaves; }

    std::optional<std::string> inDirectory(const std::string& directory, std::string_view name)
    {
        if (name.empty()) {
            const Entry itself{std::string(), Kind::directory, false, false};
            const std::string path = joinPath(directory, "", style_);
            return accept_(path, itself) ? std::optional<std::string>(path) : std::nullopt;
        }
        for (const Entry& entry : candidates(directory, name)) {
            std::string path = joinPath(directory, entry.name, style_);
            if (accept_(path, entry)) {
                return path;
            }
        }
        return std::nullopt;
    }

private:
    // False when this directory was searched for the same rest of the path before, under any
    // name. A directory the system gives no identity for is searched each time it is reached.
    bool firstVisit(const std::string& directory, std::span<const std::string_view> rest, std::string_view lastName)
    {
        // Until some level offers two variants the walk is one chain of directories, each with a
        // shorter rest of the path than the one before: nothing can come back. From then on
        // every visit is remembered; the visits before it had longer rests than any after.
        if (!branched_) {
            return true;
        }
        const file_system::Status status = files_.status(orHere(directory), Links::follow);
        if (status.kind != Kind::directory || status.identity == file_system::Identity{}) {
            return true;
        }
        std::string restOfPath;
        for (const std::string_view component : rest) {
            restOfPath.append(component).push_back('\0');
        }
        restOfPath.append(lastName);
        return tried_.emplace(status.identity, std::move(restOfPath)).second;
    }

    // The subdirectories whose names equal `name` ignoring case, in byte order. A directory that
    // may be entered but not listed offers the name as given, when that is a directory.
    std::vector<std::string> directoryVariants(const std::string& directory, std::string_view name)
    {
        std::vector<std::string> variants;
        std::shared_ptr<const file_system::Listing> listing;
        if (!style_.namesIgnoreCase) {
            listing = files_.listing(orHere(directory));
        }
        if (!listing || !listing->read) {
            if (files_.status(joinPath(directory, name, style_), Links::follow).kind == Kind::directory) {
                variants.emplace_back(name);
            }
            return variants;
        }
        same_.clear();
        listing->sameIgnoringCase(name, same_);
        for (const std::uint32_t at : same_) {
            if (listing->entries[at].kind == Kind::directory) {
                variants.push_back(listing->entries[at].name);
            }
        }
        branched_ = branched_ || variants.size() > 1;
        return variants;
    }

    std::vector<Entry> candidates(const std::string& directory, std::string_view name)
    {
        const bool pattern = last_ == LastComponent::pattern;
        // Where the file system finds a name in any letter case itself, its look-up is enough, but
        // for the byte-order search, which reports each entry under the name it is stored with.
        if (style_.namesIgnoreCase && last_ == LastComponent::exactFirst) {
            return exactEntry(directory, name);
        }
        const std::shared_ptr<const file_system::Listing> listing = files_.listing(orHere(directory));
        if (!listing->read) {
            return exactEntry(directory, name);
        }
        std::vector<Entry> chosen;
        if (pattern) {
            for (const Entry& entry : listing->entries) {
                if (wildcardMatches(name, entry.name, {false, true})) {
                    chosen.push_back(entry);
                }
            }
        } else {
            same_.clear();
            listing->sameIgnoringCase(name, same_);
            if (last_ == LastComponent::exactFirst) {
                // The exact name first, the other letter cases after it in byte order.
                std::stable_partition(same_.begin(), same_.end(),
                                      [&](std::uint32_t at) { return listing->entries[at].name == name; });
            }
            for (const std::uint32_t at : same_) {
                chosen.push_back(listing->entries[at]);
            }
        }
        if (chosen.empty() && style_.namesIgnoreCase && !pattern) {
            return exactEntry(directory, name); // the system's own letter-case rules reach further than ASCII
        }
        return chosen;
    }

    // The entry of exactly this name, found without listing the directory.
    std::vector<Entry> exactEntry(const std::string& directory, std::string_view name)
    {
        const std::string path = joinPath(directory, name, style_);
        const file_system::Status own = files_.status(path, Links::noFollow);
        if (own.kind == Kind::missing) {
            return {};
        }
        const file_system::Status target = own.isLink ? files_.status(path, Links::follow) : own;
        return {Entry{std::string(name), target.kind, own.isLink, target.hidden}};
    }

    FileSystem& files_;
    LastComponent last_;
    const AcceptEntry& accept_;
    const PathStyle& style_;
    std::set<std::pair<file_system::Identity, std::string>> tried_;
    std::vector<std::string>* leaves_ = nullptr;
    bool branched_ = false;             // some level offered more than one directory variant
    std::vector<std::uint32_t> same_;   // look-up results, kept for their storage
};

} // namespace

std::optional<std::string> findIgnoringLetterCase(FileSystem& files, std::string_view path, LastComponent last,
                                                  const AcceptEntry& accept, const PathStyle& style)
{
    return findIgnoringLetterCaseBelow(files, std::string(pathRoot(path, style)),
                                       path.substr(pathRoot(path, style).size()), last, accept, style);
}

std::optional<std::string> findIgnoringLetterCaseBelow(FileSystem& files, const std::string& directory,
                                                       std::string_view relative, LastComponent last,
                                                       const AcceptEntry& accept, const PathStyle& style)
{
    const PathSplit split = splitLastComponent(relative, style);
    const std::vector<std::string_view> directories = pathComponents(split.directory, style);
    LetterCaseWalk walk(files, last, accept, style);
    return walk.from(directory, directories, split.last);
}

std::vector<std::string> directoriesIgnoringLetterCase(FileSystem& files, const std::string& directory,
                                                       std::string_view relative, const PathStyle& style)
{
    const std::vector<std::string_view> directories = pathComponents(relative, style);
    const AcceptEntry none = [](const std::string&, const Entry&) { return false; };
    LetterCaseWalk walk(files, LastComponent::exactFirst, none, style);
    std::vector<std::string> leaves;
    walk.collectInto(leaves);
    walk.from(directory, directories, {});
    return leaves;
}

std::optional<std::string> findInDirectoryIgnoringLetterCase(FileSystem& files, const std::string& directory,
                                                             std::string_view name, LastComponent last,
                                                             const AcceptEntry& accept, const PathStyle& style)
{
    LetterCaseWalk walk(files, last, accept, style);
    return walk.inDirectory(directory, name);
}

std::optional<std::string> resolveExistingPath(FileSystem& files, std::string_view path, const PathStyle& style)
{
    if (path.empty()) {
        return std::nullopt;
    }
    std::string whole(path);
    if (files.status(whole, Links::noFollow).kind != Kind::missing) {
        return whole;
    }
    if (style.namesIgnoreCase) {
        return std::nullopt;
    }
    return findIgnoringLetterCase(files, path, LastComponent::exactFirst,
                                  [](const std::string&, const Entry&) { return true; }, style);
}

} // namespace pathmend
