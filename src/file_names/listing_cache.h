// A file system whose directory listings are read once and kept while they are few, each indexed
// by its names with letter case folded, for a run that looks up many names in the same
// directories (the skin check: a tree's models mostly name images in the same few directories).
// The status of a path found to be a directory is kept with the listings: the letter-case walk
// asks for it at each level it branches at. The status of anything else is always asked anew.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_names/file_system.h"

namespace pathmend::file_system {

class ListingCache final : public FileSystem {
public:
    // Listings kept at most, counted in entries, each listing and each directory's status as one
    // more (a tree of many small directories costs as much in listings as in entries: about
    // 300 bytes each); past it the cache starts again.
    static constexpr std::size_t kMostEntries = 50000;

    explicit ListingCache(FileSystem& files) : files_(files) {}

    Status status(const std::string& path, Links links) override;
    std::int64_t holdDirectory(const std::string& path) override { return files_.holdDirectory(path); }
    void releaseDirectory(std::int64_t held) override { files_.releaseDirectory(held); }
    Status statusBelow(std::int64_t held, std::string_view below, const std::string& path, Links links) override;
    bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure) override;
    std::shared_ptr<const Listing> listing(const std::string& directory) override;

private:
    // A directory's status as kept, or `look()` kept when it is a directory.
    template <typename Look>
    Status keptStatus(const std::string& path, Links links, const Look& look);
    // Counts `entries` more kept, first forgetting everything when they would pass the limit.
    void makeRoom(std::size_t entries);

    FileSystem& files_;
    std::unordered_map<std::string, std::shared_ptr<const Listing>> listings_;
    std::unordered_map<std::string, Status> directories_; // directories' statuses, links followed
    std::size_t entriesKept_ = 0;
};

} // namespace pathmend::file_system
