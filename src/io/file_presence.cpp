#include "io/file_presence.h"

namespace pathmend {

unsigned effectiveMask(unsigned mask)
{
    constexpr unsigned kLowBits = 0xFFU;
    constexpr unsigned kHighBits = ~kLowBits; // 256 and above
    unsigned effective = (mask & kLowBits) | kHighBits;
    if ((mask & attribute::kDirectory) == 0) {
        effective |= attribute::kArchive;
    }
    return effective;
}

std::string fileExists(std::string_view pattern, unsigned mask, DirectorySearch& search)
{
    const unsigned allowed = effectiveMask(mask);
    for (const DirectoryEntry& entry : search.find(pattern)) {
        if ((entry.attributes & ~allowed) == 0) {
            return entry.name;
        }
    }
    return {};
}

} // namespace pathmend
