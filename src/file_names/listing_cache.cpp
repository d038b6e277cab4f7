/*
 * Answers repeated listings of a directory from memory, failures included, and asks the wrapped
 * file system only for a directory string it does not hold.
 */
#include "file_names/listing_cache.h"

namespace pathmend::file_system {

bool ListingCache::list(const std::string& directory, std::vector<Entry>& entries, std::string& failure)
{
    auto known = listings_.find(directory);
    if (known == listings_.end()) {
        Listing listing;
        listing.read = files_.list(directory, listing.entries, listing.failure);
        // Checked before the insert, so a single listing larger than the limit is still kept.
        if (entriesKept_ + listing.entries.size() > kMostEntries) {
            listings_.clear();
            entriesKept_ = 0;
        }
        entriesKept_ += listing.entries.size();
        known = listings_.emplace(directory, std::move(listing)).first;
    }
    entries = known->second.entries;
    failure = known->second.failure;
    return known->second.read;
}

} // namespace pathmend::file_system
