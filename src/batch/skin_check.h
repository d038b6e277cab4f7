// Whether the image a skin name refers to is there under one of the base directories, and if not
// exactly, how near it comes: in another letter case, with another image extension, or once its
// backslashes are read as slashes.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pathmend::batch {

enum class SkinStatus {
    found,   // the name as stored, under a base directory
    letterCase, // only in another letter case
    extension,  // only with another image extension
    slashes,    // only once backslashes are read as slashes
    empty,      // the name is empty
    missing,
};

// The word the output shows for each status.
std::string_view statusWord(SkinStatus status);

// The image extensions tried, in this order, when a name is not found as stored.
inline constexpr std::array<std::string_view, 6> kImageExtensions = {".pcx", ".tga", ".png", ".jpg", ".wal", ".dds"};

// The file system as the check sees it.
class CheckFileSystem {
public:
    struct Entry {
        std::string name;
        bool isDirectory = false;
        bool isFile = false; // a regular file (links followed)
    };
    virtual ~CheckFileSystem() = default;
    // Entry kinds at exactly this path, links followed; false for both when nothing is there.
    virtual bool isFile(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    // The entries of a directory in byte order ("." and ".." left out); empty when it cannot be
    // listed.
    virtual std::vector<Entry> list(const std::string& directory) = 0;
};

// The file system on disk: status calls and plain directory listings (io/tree_listing.h).
std::unique_ptr<CheckFileSystem> diskCheckFileSystem();

struct CheckResult {
    SkinStatus status = SkinStatus::missing;
    std::string path; // the file found (base directory joined with its real name); empty if none
};

class SkinChecker {
public:
    SkinChecker(CheckFileSystem& files, std::vector<std::string> bases);

    CheckResult check(std::string_view name);

private:
    // The path of the file `relative` names under `base` in any letter case, or empty.
    std::string findIgnoringCase(const std::string& base, std::string_view relative);
    // The first base holding `relative` exactly, then in any case, then with another image
    // extension; `status` says which.
    bool findNear(std::string_view relative, CheckResult& result);
    const std::vector<CheckFileSystem::Entry>& listing(const std::string& directory);

    CheckFileSystem& files_;
    std::vector<std::string> bases_;
    // Directory listings already read, kept while they are few: a tree's models mostly name
    // images in the same few directories.
    std::unordered_map<std::string, std::vector<CheckFileSystem::Entry>> listings_;
    std::size_t listedEntries_ = 0;
};

} // namespace pathmend::batch
