// What every file system implementation shares.
#include "file_names/file_system.h"

#include <algorithm>

#include "file_names/wildcard.h"

namespace pathmend::file_system {

// Compares whole names as unsigned bytes, so "B" (66) precedes "a" (97) and UTF-8 letters follow
// all ASCII. indexByFoldedName() relies on this order for its ties.
void sortByName(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

namespace {

// Bytes above 127 pass through unchanged, and the unsigned type keeps them after ASCII, as in byte
// order.
unsigned char folded(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// When one name is a prefix of the other, the shorter sorts first: "Make" before "makefile". Names
// that differ only in ASCII case are equivalent here, which keeps them adjacent in the index.
bool foldedLess(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = folded(a[i]);
        const unsigned char y = folded(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

} // namespace

// The index holds positions, so it must be rebuilt after `entries` is reordered or changed.
void Listing::indexByFoldedName()
{
    folded.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        folded[i] = static_cast<std::uint32_t>(i);
    }
    // Stable: names equal but for letter case stay in byte order, the order of `entries`.
    std::stable_sort(folded.begin(), folded.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return foldedLess(entries[a].name, entries[b].name); });
}

void Listing::sameIgnoringCase(std::string_view name, std::vector<std::uint32_t>& found) const
{
    // Differing sizes mean that no index was built. An empty listing passes this test and finds
    // nothing below.
    if (folded.size() != entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (asciiEqualIgnoringCase(entries[i].name, name)) {
                found.push_back(static_cast<std::uint32_t>(i));
            }
        }
        return;
    }
    // Entries "B", "a", "b" give the index 1, 0, 2; looking up "b" lands on position 0 and the
    // loop appends 0, then 2.
    auto at = std::lower_bound(folded.begin(), folded.end(), name,
                               [this](std::uint32_t entry, std::string_view key) { return foldedLess(entries[entry].name, key); });
    for (; at != folded.end() && asciiEqualIgnoringCase(entries[*at].name, name); ++at) {
        found.push_back(*at);
    }
}

// A link is judged by its target's kind, so a dangling one is dropped even when links are kept.
bool keptBy(const ListingFilter& keep, std::string_view name, Kind kind, bool isLink)
{
    if ((isLink && !keep.links) || (!keep.dotNames && name.starts_with('.'))) {
        return false;
    }
    if (kind == Kind::file) {
        return keep.fileWanted == nullptr || keep.fileWanted(name);
    }
    return kind == Kind::directory;
}

// Leaves `keepOpen` and `held` alone: a directory held open still needs release().
void CompactListing::clear()
{
    names_.clear();
    items_.clear();
    directory = {};
}

bool CompactListing::add(std::string_view name, Kind kind, bool isLink, std::uint64_t number)
{
    constexpr std::size_t kMostNameBytes = std::size_t{0xFFFFFFFFU};
    // Checked before anything is stored, since an item has 32 bits for the offset and 16 for the
    // length; a refused name leaves the listing unchanged.
    if (names_.size() + name.size() > kMostNameBytes || name.size() > 0xFFFFU) {
        return false;
    }
    items_.push_back({number, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint16_t>(name.size()), kind, isLink});
    names_.append(name);
    return true;
}

void CompactListing::sortByName()
{
    // Read in pieces, a listing holds up to twice its size; it is kept sorted while the walk
    // goes through it, so only what it needs stays.
    names_.shrink_to_fit();
    items_.shrink_to_fit();
    // Only the items move; the name block stays put, so their offsets remain valid.
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) { return name(a) < name(b); });
}

void CompactListing::forgetNumbers()
{
    for (Item& item : items_) {
        item.number = 0;
    }
}

Identity CompactListing::identityOf(const Item& item) const
{
    // A link's own number would not identify the target that its kind describes.
    if (item.isLink || item.number == 0 || directory == Identity{}) {
        return {};
    }
    return {directory.device, item.number};
}

bool FileSystem::listCompactIn(const EntryPlace& /*place*/, const Identity& /*listed*/, const std::string& path,
                               const ListingFilter& keep, CompactListing& listing, std::string& failure)
{
    return listCompact(path, keep, listing, failure);
}

bool FileSystem::listCompact(const std::string& directory, const ListingFilter& keep, CompactListing& listing,
                             std::string& failure)
{
    listing.clear();
    std::vector<Entry> entries;
    if (!list(directory, entries, failure)) {
        return false;
    }
    for (const Entry& entry : entries) {
        // Number 0 makes identityOf() answer zero for these entries. They need no sorting, as
        // list() gives byte order.
        if (keptBy(keep, entry.name, entry.kind, entry.isLink) && !listing.add(entry.name, entry.kind, entry.isLink, 0)) {
            failure = "too many entries";
            listing.clear();
            return false;
        }
    }
    listing.directory = status(directory.empty() ? "." : directory, Links::follow).identity;
    return true;
}

// Never returns null: after a failure the caller finds `read` false and the reason in `failure`.
std::shared_ptr<const Listing> FileSystem::listing(const std::string& directory)
{
    auto read = std::make_shared<Listing>();
    read->read = list(directory, read->entries, read->failure);
    return read;
}

} // namespace pathmend::file_system
