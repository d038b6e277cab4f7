// A file system whose directory listings are read once and kept while they are few, for a run
// that looks up many names in the same directories (the skin check: a tree's models mostly name
// images in the same few directories). What a path's status is, is always asked anew.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_names/file_system.h"

namespace pathmend::file_system {

class ListingCache final : public FileSystem {
public:
    // Listings kept at most, counted in entries; past it the cache starts again.
    static constexpr std::size_t kMostEntries = 100000;

    explicit ListingCache(FileSystem& files) : files_(files) {}

    Status status(const std::string& path, Links links) override { return files_.status(path, links); }
    bool list(const std::string& directory, std::vector<Entry>& entries, std::string& failure) override;

private:
    struct Listing {
        bool read = false;
        std::vector<Entry> entries;
        std::string failure;
    };
    FileSystem& files_;
    std::unordered_map<std::string, Listing> listings_;
    std::size_t entriesKept_ = 0;
};

} // namespace pathmend::file_system
