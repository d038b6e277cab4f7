// The one way the programs look at a file system: what a path names (its kind, size and identity),
// and the entries of a directory. Everything above it (the letter-case resolution, the tree walk,
// the skin check, archives read as trees) is written once against this interface and tested on
// the in-memory double in tests/memory_file_system.h.
//
// On disk: file_system_posix.cpp (stat(2), lstat(2), readdir(3)) and file_system_win32.cpp
// (GetFileAttributesExW, GetFileInformationByHandle, FindFirstFileExW), holding only the system
// calls. Paths are byte strings (UTF-8 on Windows); the platform's separator is given by
// pathSeparator() in file_names/path_text.h.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend::file_system {

enum class Kind : std::uint8_t {
    missing,   // nothing there (or the system could not say what is there: see Status::failure)
    file,      // a regular file
    directory, // a directory
    other,     // a device, pipe, socket; a link whose target is not looked at
};

// What tells one file from another, whatever names lead to it: the device and the inode on POSIX,
// the volume serial number and the file index on Windows. Two hard links, or a file and a symbolic
// link to it, have the same identity. Zero for both when the system gives none.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    auto operator<=>(const Identity&) const = default;
};

struct Status {
    Kind kind = Kind::missing;
    bool isLink = false; // the path itself is a symbolic link (on Windows: a reparse point)
    bool hidden = false; // the platform calls it hidden: a name starting with "." on POSIX, the
                         // hidden or system attribute on Windows
    std::uint64_t size = 0;
    Identity identity;
    std::string failure; // when kind is missing: the system's reason ("No such file or directory")
};

// Whether a symbolic link at the path is looked through (status of what it leads to) or taken for
// itself (kind other, isLink true). Links inside the path's directory part are always followed.
enum class Links { follow, noFollow };

struct Entry {
    std::string name; // the entry's own name, never "." or ".."
    // For an entry that is not a link: its kind. For a link: the kind of what it leads to
    // (missing for a dangling link), so that a caller that follows links needs no further call.
    Kind kind = Kind::other;
    bool isLink = false;
    bool hidden = false; // as Status::hidden
};

// A directory's entries as read once, to look names up in without regard to ASCII letter case.
struct Listing {
    bool read = false;           // false when the directory could not be read (reason in `failure`)
    std::string failure;
    std::vector<Entry> entries;  // in byte order of their names
    // Once indexByFoldedName() has run: the positions in `entries`, in order of the names with
    // their ASCII letters lower-cased, byte order among names equal that way.
    std::vector<std::uint32_t> folded;

    void indexByFoldedName();
    // The positions of the entries whose names equal `name` ignoring ASCII letter case, in byte
    // order of their names, appended to `found`. A look-up in the index when there is one, a scan
    // otherwise.
    void sameIgnoringCase(std::string_view name, std::vector<std::uint32_t>& found) const;
};

// Which entries a walk keeps of a directory, judged before anything more is looked at than the
// directory itself tells.
struct ListingFilter {
    bool links = true;    // false: links are passed over without looking at what they lead to
    bool dotNames = true; // false: names starting with "." are passed over
    // The regular files kept (links followed for the kind), by name; every one when null.
    bool (*fileWanted)(std::string_view name) = nullptr;
    // Kept always: directories (links followed). Passed over always: every other kind.
};

// True when `keep` takes an entry of this name and kind (links followed for the kind).
bool keptBy(const ListingFilter& keep, std::string_view name, Kind kind, bool isLink);

// A directory's entries kept in little memory, for a walk through directories of any size: the
// names in one block, each entry 16 bytes beside it.
class CompactListing {
public:
    struct Item {
        std::uint64_t number = 0; // the entry's file number on the directory's device, 0 when unknown
        std::uint32_t at = 0;     // where its name starts in the block
        std::uint16_t size = 0;
        Kind kind = Kind::other; // links followed, as Entry::kind
        bool isLink = false;
    };

    void clear();
    // False when the names would pass the block's limit of 4 GiB (the entry is not added).
    bool add(std::string_view name, Kind kind, bool isLink, std::uint64_t number);
    void sortByName();
    // Drops every entry's number, for a file system whose listings may show other numbers than
    // its files do.
    void forgetNumbers();

    std::size_t size() const { return items_.size(); }
    const Item& operator[](std::size_t i) const { return items_[i]; }
    std::string_view name(const Item& item) const { return std::string_view(names_).substr(item.at, item.size); }
    // The identity of the entry `item` when the listing knows it (it is no link, and the system
    // gave its number): the directory's device and the entry's number. Zero otherwise.
    Identity identityOf(const Item& item) const;

    Identity directory; // the identity of the directory listed, zero when unknown
    // Asked for before the listing: the directory is kept open after it, for what is in it to be
    // opened relative to it (FileSystem::listCompactIn(), EntryPlace), until
    // FileSystem::release(). `held` is then its platform handle; -1 while none is held.
    bool keepOpen = false;
    std::int64_t held = -1;

private:
    std::string names_;
    std::vector<Item> items_;
};

// Where a walk found an entry, for opening it relative to its directory: the handle of the
// directory the walk holds open (CompactListing::held; -1 when none) and the entry's name in it.
// Valid only while the walk holds the directory.
struct EntryPlace {
    std::int64_t directory = -1;
    std::string_view name;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The status of what the path names. Never fails: a path that cannot be looked at is missing,
    // with the system's reason.
    virtual Status status(const std::string& path, Links links) = 0;

    // The entries of a directory ("." and ".." left out), in byte order of their names. False,
    // with the system's reason in `failure`, when the directory cannot be read; `entries` is then
    // empty.
    virtual bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure) = 0;

    // The entries of a directory that `keep` takes, in byte order of their names, and the
    // directory's own identity (links followed), with the same failures as list(). Here through
    // list() and status(); on disk in one pass over the directory, the number of each entry taken
    // from the directory itself where the system gives it.
    virtual bool listCompact(const std::string& directory, const ListingFilter& keep, CompactListing& listing,
                             std::string& failure);
    // The same for the directory at `path`, which a listing held open gave as `place`, a
    // directory and no link, of the identity `listed`: opened relative to the held one, and,
    // where the system tells that the entry is no mount point on a file system whose
    // directories are all on its one device, with no status call (its identity is `listed`).
    // Here just listCompact().
    virtual bool listCompactIn(const EntryPlace& place, const Identity& listed, const std::string& path,
                               const ListingFilter& keep, CompactListing& listing, std::string& failure);
    // Closes the directory a listing holds open, if any.
    virtual void release(CompactListing& /*listing*/) {}

    // A directory held open for looking up many paths below it (statusBelow()), as a platform
    // handle; -1 where it cannot be (and here), which statusBelow() takes as "by the whole path".
    virtual std::int64_t holdDirectory(const std::string& /*path*/) { return -1; }
    virtual void releaseDirectory(std::int64_t /*held*/) {}
    // status() of `path`, which is `below` (a relative path) in the directory held as `held`:
    // looked up from the held directory, without going through the components above it again.
    // Here just status(path).
    virtual Status statusBelow(std::int64_t /*held*/, std::string_view /*below*/, const std::string& path, Links links)
    {
        return status(path, links);
    }

    // The same as a listing that may be shared and kept (file_names/listing_cache.h keeps them);
    // here read anew each time, without an index.
    virtual std::shared_ptr<const Listing> listing(const std::string& directory);
};

// The file system of the machine the program runs on.
FileSystem& disk();

// Sorts entries into byte order of their names (for the implementations' use).
void sortByName(std::vector<Entry>& entries);

} // namespace pathmend::file_system
