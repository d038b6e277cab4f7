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

#include "file_names/file_system.h"
#include "batch/game_files.h"
#include "file_names/listing_cache.h"
#include "file_names/path_text.h"

namespace pathmend::batch {

enum class SkinStatus {
    found,   // the name as stored, under a base directory
    letterCase, // only in another letter case
    extension,  // only with another image extension
    slashes,    // only once backslashes are read as slashes
    prefix,     // only once a leading absolute part is removed (CheckResult::prefix)
    empty,      // the name is empty
    missing,
};

// How many statuses there are.
inline constexpr int kStatusCount = static_cast<int>(SkinStatus::missing) + 1;

// The word the output shows for each status.
std::string_view statusWord(SkinStatus status);

// The image extensions tried, in this order, when a name is not found as stored.
inline constexpr std::array<std::string_view, 6> kImageExtensions = {".pcx", ".tga", ".png", ".jpg", ".wal", ".dds"};

struct CheckResult {
    SkinStatus status = SkinStatus::missing;
    std::string path; // the file found (base directory joined with its real name); empty if none
    std::string prefix{}; // for SkinStatus::prefix: the leading part of the name to strip
    // The name that finds the file, relative to its place, as the file spells it: the name looked
    // up (with slashes for SkinStatus::slashes, without the prefix for SkinStatus::prefix, with
    // the other extension for SkinStatus::extension) in the letter case found, its separators
    // as written. Empty when nothing was found.
    std::string name{};
    // For a name found as stored: the later places that hold it too, which the game never reads
    // it from (the one found shadows them).
    std::vector<std::string> shadowed{};
};

class SkinChecker {
public:
    // Directory listings are read once and kept while they are few.
    // Paths on the disk follow `diskStyle`; inside an archive, "/" and letter case kept.
    explicit SkinChecker(std::vector<SearchPlace> places, const PathStyle& diskStyle = platformPaths());
    // Base directories alone, all on `files`.
    SkinChecker(file_system::FileSystem& files, const std::vector<std::string>& bases,
                const PathStyle& diskStyle = platformPaths());
    ~SkinChecker();
    SkinChecker(const SkinChecker&) = delete;
    SkinChecker& operator=(const SkinChecker&) = delete;
    SkinChecker(SkinChecker&&) = delete;
    SkinChecker& operator=(SkinChecker&&) = delete;

    CheckResult check(std::string_view name);

private:
    // The name as it stands: found, in another case, with another extension, or with slashes.
    CheckResult checkAsStored(std::string_view name);

    // A name as written in one place, cut before its last component, with the directories its
    // directory part leads to there (valid until the next name's).
    struct Split {
        std::string under;
        std::size_t lastAt = 0;
        const std::vector<std::string>* directories = nullptr;
    };
    Split splitIn(std::size_t place, std::string_view relative);
    // The path of the regular file named `last` in any letter case in one of the split's
    // directories, as the place shows it, or empty; `name` gets `looked` (the name as looked up,
    // below the base) as the file found spells it.
    std::string findInAnyCase(std::size_t place, const Split& split, std::string_view last, std::string_view looked,
                              std::string& name);
    // The first base holding `relative` exactly, then in any case, then with another image
    // extension; `status` says which.
    bool findNear(std::string_view relative, CheckResult& result);
    // Whether `relative` names a regular file (links followed) in place `place`; `path` gets its
    // whole path.
    bool isFileIn(std::size_t place, std::string_view relative, std::string& path);

    const PathStyle& styleOf(std::size_t place) const;
    // The directories a name's directory part leads to in place `place`, letter case ignored, in
    // the order they are searched; worked out once for each directory part while they are few.
    const std::vector<std::string>& directoriesOf(std::size_t place, std::string_view directory);
    static constexpr std::size_t kMostDirectoryParts = 4096;

    std::vector<SearchPlace> places_;
    const PathStyle& diskStyle_;
    std::vector<std::unique_ptr<file_system::ListingCache>> files_; // one for each place
    // Each place's base directory held open, for names to be looked up below it without going
    // through the base's own path each time (FileSystem::holdDirectory); -1 where none is held.
    std::vector<std::int64_t> held_;
    std::vector<std::string> baseNames_; // each base directory's own name, for prefixes ending in it
    // For each place: a name's directory part, and the directories it leads to.
    std::vector<std::unordered_map<std::string, std::vector<std::string>>> directories_;
};

} // namespace pathmend::batch
