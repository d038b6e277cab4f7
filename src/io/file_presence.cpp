// The presence test: which entry, if any, a model file name designates, judged by the attribute
// bits of the entries the directory look-ups and searches report.
#include "io/file_presence.h"

namespace pathmend {

namespace {

bool qualifies(unsigned attributes, unsigned allowed)
{
    return (attributes & ~allowed) == 0;
}

} // namespace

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
        if (qualifies(entry.attributes, allowed)) {
            return entry.name;
        }
    }
    return {};
}

std::optional<std::string> resolveModelFile(std::string_view typedPath, unsigned mask, DirectorySearch& search)
{
    const std::string lowered = asciiLowered(typedPath);
    const bool wildcard = lastComponentHasWildcard(lowered);
    if (wildcard && search.mayBePattern(lowered)) {
        return fileExists(lowered, mask, search).empty() ? std::nullopt : std::optional<std::string>(lowered);
    }
    const unsigned allowed = effectiveMask(mask);
    const auto qualifiesAt = [&search, allowed](const std::string& path) {
        const std::optional<unsigned> attributes = search.attributesAt(path);
        return attributes && qualifies(*attributes, allowed);
    };
    // Direct look-ups first: they cost no directory listing and work in a directory that may be
    // entered but not listed.
    std::string typed(typedPath);
    if (qualifiesAt(typed)) {
        return typed;
    }
    if (lowered != typed && qualifiesAt(lowered)) {
        return lowered;
    }
    if (wildcard) {
        return std::nullopt; // a name that may not be a pattern is found by its own name only
    }
    for (DirectoryEntry& entry : search.find(typedPath)) {
        if (qualifies(entry.attributes, allowed)) {
            return std::move(entry.path);
        }
    }
    return std::nullopt;
}

} // namespace pathmend
