// What every file system implementation shares.
#include "file_names/file_system.h"

#include <algorithm>

#include "file_names/wildcard.h"

namespace pathmend::file_system {

void sortByName(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

namespace {

unsigned char folded(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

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
    if (folded.size() != entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (asciiEqualIgnoringCase(entries[i].name, name)) {
                found.push_back(static_cast<std::uint32_t>(i));
            }
        }
        return;
    }
    auto at = std::lower_bound(folded.begin(), folded.end(), name,
                               [this](std::uint32_t entry, std::string_view key) { return foldedLess(entries[entry].name, key); });
    for (; at != folded.end() && asciiEqualIgnoringCase(entries[*at].name, name); ++at) {
        found.push_back(*at);
    }
}

std::shared_ptr<const Listing> FileSystem::listing(const std::string& directory)
{
    auto read = std::make_shared<Listing>();
    read->read = list(directory, read->entries, read->failure);
    return read;
}

} // namespace pathmend::file_system
