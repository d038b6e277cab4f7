/*
 * Answers status and listing requests from two maps keyed by the path text as given, asking the
 * wrapped file system on a miss. Both maps share one entry budget, charged through makeRoom before
 * each insertion. Kept answers, failed listings included, are not refreshed until that budget
 * overflows.
 */
#include "file_names/listing_cache.h"

namespace pathmend::file_system {

template <typename Look>
Status ListingCache::keptStatus(const std::string& path, Links links, const Look& look)
{
    // The key does not record the link mode, so only lookups that follow links may read or fill
    // the map.
    if (links == Links::follow) {
        if (const auto known = directories_.find(path); known != directories_.end()) {
            return known->second;
        }
    }
    Status status = look();
    if (links == Links::follow && status.kind == Kind::directory) {
        makeRoom(1);
        directories_.emplace(path, status);
    }
    return status;
}

Status ListingCache::status(const std::string& path, Links links)
{
    return keptStatus(path, links, [&] { return files_.status(path, links); });
}

Status ListingCache::statusBelow(std::int64_t held, std::string_view below, const std::string& path, Links links)
{
    return keptStatus(path, links, [&] { return files_.statusBelow(held, below, path, links); });
}

std::shared_ptr<const Listing> ListingCache::listing(const std::string& directory)
{
    if (const auto known = listings_.find(directory); known != listings_.end()) {
        return known->second;
    }
    auto read = std::make_shared<Listing>();
    read->read = files_.list(directory, read->entries, read->failure);
    read->indexByFoldedName();
    // Must precede emplace, or a clearing here would drop the new listing yet still count it.
    makeRoom(read->entries.size() + 1);
    return listings_.emplace(directory, std::move(read)).first->second;
}

void ListingCache::makeRoom(std::size_t entries)
{
    // A listing of 60000 entries is still kept: the count becomes 60001 and the next insertion
    // clears everything.
    if (entriesKept_ + entries > kMostEntries) {
        listings_.clear();
        directories_.clear();
        entriesKept_ = 0;
    }
    entriesKept_ += entries;
}

bool ListingCache::list(const std::string& directory, std::vector<Entry>& entries, std::string& failure)
{
    const std::shared_ptr<const Listing> known = listing(directory);
    entries = known->entries;
    failure = known->failure;
    return known->read;
}

} // namespace pathmend::file_system
