// The models a run goes through: each path given is a model file, or a directory walked
// recursively for files whose name ends in ".md2" in any letter case (archives met on the way
// are handed to the visitor as such), in byte order of the names
// at every level. Each file is handed on once, by its identity, under the first path that reached
// it: a hard link, a symbolic link or an overlapping argument does not bring it back.
//
// Inside a walk no symbolic link is followed unless asked (a link named as a path is, since the
// user named it), names starting with "." are passed over unless asked, and names matching an
// exclusion pattern are passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "file_names/file_system.h"
#include "file_names/path_text.h"

namespace pathmend::batch {

struct WalkOptions {
    bool followLinks = false; // --follow
    bool hidden = false;      // --hidden
    // --exclude: a pattern without "/" is matched against each entry's name, one with "/" against
    // its path below the path given ("models/*/old"); "*" and "?" stand for any characters.
    std::vector<std::string> excludes;
};

// True when the name ends in ".md2", ASCII letter case ignored.
bool hasModelSuffix(std::string_view name);

class ModelVisitor {
public:
    virtual ~ModelVisitor() = default;
    // One model; false stops the walk (an interrupt).
    virtual bool model(const std::string& path) = 0;
    // A model whose directory listing said itself what the entry is: a regular file, not a
    // link, of the identity `listed`. By default as model().
    // `place` tells where it lies, for opening it relative to its directory during the call.
    virtual bool listedModel(const std::string& path, const file_system::Identity& /*listed*/,
                             const file_system::EntryPlace& /*place*/)
    {
        return model(path);
    }
    // A path that cannot be walked: missing, unreadable, or not a file or directory.
    virtual void problem(const std::string& path, std::string_view reason) = 0;
    // An archive (batch/archive_walk.h): `named` when the path given is the archive itself,
    // otherwise met inside a directory. False stops the walk. Passed over unless a visitor
    // enters it.
    virtual bool archive(const std::string& /*path*/, bool /*named*/) { return true; }
};

// The identities of the files handed on, in about 10 bytes each: for each device, the files'
// numbers in one open-addressing table, never a node for each.
class IdentitySet {
public:
    // False when the identity was there already.
    bool insert(const file_system::Identity& identity);

private:
    class Numbers {
    public:
        bool insert(std::uint64_t number);

    private:
        bool place(std::uint64_t number);
        std::vector<std::uint64_t> slots_; // a power of two long, or empty; 0 is a free slot
        std::size_t count_ = 0;
        bool hasZero_ = false;
    };
    struct Device {
        std::uint64_t device = 0;
        Numbers numbers;
    };
    std::vector<Device> devices_; // mostly one
};

class ModelWalk {
public:
    ModelWalk(file_system::FileSystem& files, WalkOptions options, const PathStyle& style = platformPaths());

    // A path typed by the user: resolved without regard to letter case when it is not there as
    // typed, and followed when it is a link. False when the visitor stopped the walk.
    bool walkTyped(const std::string& path, ModelVisitor& visitor);
    // A path read from standard input: taken exactly as it is (a link followed).
    bool walkListed(const std::string& path, ModelVisitor& visitor);

private:
    bool walkPath(const std::string& path, ModelVisitor& visitor);
    // A directory met in the walk (or named): listed, then each entry kept is handed on or
    // entered, unless the directory is one of those above it.
    // `listedAt`, when given: where a directory the walk holds lists it, as a directory of the
    // identity `listed`.
    bool walkDirectory(const std::string& directory, const std::string& relative, ModelVisitor& visitor,
                       const file_system::EntryPlace* listedAt = nullptr, const file_system::Identity& listed = {});
    bool walkEntries(const std::string& directory, const std::string& relative,
                     const file_system::CompactListing& entries, ModelVisitor& visitor);
    bool excluded(std::string_view name, const std::string& relative) const;
    // Hands the model on unless its file was handed on before.
    bool visitOnce(const std::string& path, const file_system::Identity& identity, ModelVisitor& visitor,
                   const file_system::EntryPlace* listedAt = nullptr);

    file_system::FileSystem& files_;
    WalkOptions options_;
    const PathStyle& style_;
    IdentitySet modelsSeen_;
    std::vector<file_system::Identity> directoriesEntered_; // the directories above, for --follow loops
};

} // namespace pathmend::batch
