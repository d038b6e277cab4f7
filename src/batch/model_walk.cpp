// The recursive walk in byte order, one directory level listed at a time, so memory grows with
// the depth and the widest directory (and one identity per model handed on), never with the
// number of entries passed over.
#include "batch/model_walk.h"

#include <algorithm>

#include "archive/archive_reader.h"
#include "file_names/letter_case.h"
#include "file_names/path_text.h"
#include "file_names/wildcard.h"
#include "model_file/platform_file.h"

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

bool IdentitySet::insert(const file_system::Identity& identity)
{
    for (Device& device : devices_) {
        if (device.device == identity.device) {
            return device.numbers.insert(identity.number);
        }
    }
    devices_.push_back({identity.device, {}});
    return devices_.back().numbers.insert(identity.number);
}

bool IdentitySet::Numbers::insert(std::uint64_t number)
{
    if (number == 0) {
        const bool first = !hasZero_;
        hasZero_ = true;
        return first;
    }
    // At most 4/5 full, 0 marking a free slot: at 100,000 models 1 MiB.
    if ((count_ + 1) * 5 > slots_.size() * 4) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(slots_.size() * 2, 64));
        old.swap(slots_);
        count_ = 0;
        for (const std::uint64_t kept : old) {
            if (kept != 0) {
                place(kept);
            }
        }
    }
    return place(number);
}

bool IdentitySet::Numbers::place(std::uint64_t number)
{
    const std::size_t mask = slots_.size() - 1;
    std::uint64_t mixed = number * 0x9E3779B97F4A7C15ULL;
    mixed ^= mixed >> 29;
    for (std::size_t at = static_cast<std::size_t>(mixed) & mask;; at = (at + 1) & mask) {
        if (slots_[at] == number) {
            return false;
        }
        if (slots_[at] == 0) {
            slots_[at] = number;
            ++count_;
            return true;
        }
    }
}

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
        directoriesEntered_.clear();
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

bool ModelWalk::visitOnce(const std::string& path, const file_system::Identity& identity, ModelVisitor& visitor,
                          const file_system::EntryPlace* listedAt)
{
    if (identity != file_system::Identity{} && !modelsSeen_.insert(identity)) {
        return true;
    }
    return listedAt != nullptr ? visitor.listedModel(path, identity, *listedAt) : visitor.model(path);
}

bool ModelWalk::excluded(std::string_view name, const std::string& relative) const
{
    return std::ranges::any_of(options_.excludes, [&](const std::string& pattern) {
        const bool byPath = pattern.find('/') != std::string::npos;
        return wildcardMatches(pattern, byPath ? std::string_view(relative) : name, {true, false});
    });
}

namespace {

bool isModelOrArchiveName(std::string_view name)
{
    return hasModelSuffix(name) || archive::hasArchiveSuffix(name);
}

// A walk holds each directory open while it goes through it, for what is in it to be opened
// relative to it; deeper than this (or than a quarter of the files the process may have open),
// directories are listed by their paths and closed at once, so that no nesting can use up the
// files the run needs for its models.
std::size_t mostDirectoriesHeld()
{
    constexpr std::size_t kMostDirectoriesHeld = 32;
    static const std::size_t most = std::min(kMostDirectoriesHeld, platform_file::openFileLimit() / 4);
    return most;
}

// Releases what a listing holds, whichever way the walk leaves it.
class HeldListing {
public:
    HeldListing(file_system::FileSystem& files, file_system::CompactListing& listing)
        : files_(files)
        , listing_(listing)
    {
    }
    ~HeldListing() { files_.release(listing_); }
    HeldListing(const HeldListing&) = delete;
    HeldListing& operator=(const HeldListing&) = delete;
    HeldListing(HeldListing&&) = delete;
    HeldListing& operator=(HeldListing&&) = delete;

private:
    file_system::FileSystem& files_;
    file_system::CompactListing& listing_;
};

} // namespace

bool ModelWalk::walkDirectory(const std::string& directory, const std::string& relative, ModelVisitor& visitor,
                              const file_system::EntryPlace* listedAt, const file_system::Identity& listed)
{
    // Only what the walk may hand on or enter is kept of the listing, and each entry's kind and
    // identity come from the directory itself where the system gives them: a model or a
    // directory costs no call of its own here.
    file_system::CompactListing entries;
    entries.keepOpen = directoriesEntered_.size() < mostDirectoriesHeld();
    std::string failure;
    const file_system::ListingFilter keep{options_.followLinks, options_.hidden, &isModelOrArchiveName};
    const bool read = listedAt != nullptr ? files_.listCompactIn(*listedAt, listed, directory, keep, entries, failure)
                                          : files_.listCompact(directory, keep, entries, failure);
    if (!read) {
        visitor.problem(directory, failure);
        return true;
    }
    const HeldListing held(files_, entries);
    const file_system::Identity itself = entries.directory;
    if (itself != file_system::Identity{} && std::ranges::find(directoriesEntered_, itself) != directoriesEntered_.end()) {
        visitor.problem(directory, "not followed: it leads back to a directory above it");
        return true;
    }
    directoriesEntered_.push_back(itself);
    const bool goOn = walkEntries(directory, relative, entries, visitor);
    directoriesEntered_.pop_back();
    return goOn;
}

bool ModelWalk::walkEntries(const std::string& directory, const std::string& relative,
                            const file_system::CompactListing& entries, ModelVisitor& visitor)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const file_system::CompactListing::Item& entry = entries[i];
        const std::string_view name = entries.name(entry);
        const std::string relativePath = below(relative, name);
        if (excluded(name, relativePath)) {
            continue;
        }
        const std::string path = joinPath(directory, name, style_);
        const file_system::EntryPlace place{entries.held, name};
        if (entry.kind == Kind::directory) {
            const file_system::Identity listed = entries.identityOf(entry); // zero for a link
            const bool inHeld = listed != file_system::Identity{} && entries.held >= 0;
            if (!walkDirectory(path, relativePath, visitor, inHeld ? &place : nullptr, listed)) {
                return false;
            }
            continue;
        }
        // A file the listing gives no identity for (a link, or a system that does not say) is
        // looked at: its identity, and whether it is still there.
        file_system::Identity identity = entries.identityOf(entry);
        const bool listed = identity != file_system::Identity{};
        if (!listed) {
            const file_system::Status status = files_.status(path, Links::follow);
            if (status.kind == Kind::missing) {
                visitor.problem(path, status.failure); // gone since the directory was read
                continue;
            }
            if (status.kind != Kind::file) {
                continue;
            }
            identity = status.identity;
        }
        if (!hasModelSuffix(name)) { // kept, so an archive
            if (!visitor.archive(path, false)) {
                return false;
            }
            continue;
        }
        if (!visitOnce(path, identity, visitor, listed ? &place : nullptr)) {
            return false;
        }
    }
    return true;
}

} // namespace pathmend::batch
