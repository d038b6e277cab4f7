// The presence test: which entry, if any, a model file name designates, judged by the attribute
// bits of the entries the directory look-ups and searches report.
#include "file_names/file_presence.h"

namespace pathmend {

bool isPlainFile(unsigned attributes)
{
    // Of the low eight bits, all but read-only and archive mark something else: the four named
    // ones, a device (64), and "normal" (128), which a platform never reports beside others.
    constexpr unsigned kNotPlain =
        attribute::kHidden | attribute::kSystem | attribute::kVolumeLabel | attribute::kDirectory | 64U | 128U;
    return (attributes & kNotPlain) == 0;
}

std::string fileExists(std::string_view pattern, DirectorySearch& search)
{
    for (const DirectoryEntry& entry : search.find(pattern)) {
        if (isPlainFile(entry.attributes)) {
            return entry.name;
        }
    }
    return {};
}

std::optional<std::string> resolveModelFile(std::string_view typedPath, DirectorySearch& search)
{
    const std::string lowered = asciiLowered(typedPath);
    const bool wildcard = lastComponentHasWildcard(lowered);
    if (wildcard && search.mayBePattern(lowered)) {
        return fileExists(lowered, search).empty() ? std::nullopt : std::optional<std::string>(lowered);
    }
    const auto qualifiesAt = [&search](const std::string& path) {
        const std::optional<unsigned> attributes = search.attributesAt(path);
        return attributes && isPlainFile(*attributes);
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
        if (isPlainFile(entry.attributes)) {
            return std::move(entry.path);
        }
    }
    return std::nullopt;
}

} // namespace pathmend
