// The presence test: which entry, if any, a model file name designates, judged by the kind and
// the hidden mark of what the look-ups and the letter-case walk find.
#include "file_names/file_presence.h"

#include "file_names/letter_case.h"
#include "file_names/path_text.h"
#include "file_names/wildcard.h"

namespace pathmend {

namespace {

bool lastComponentHasWildcard(std::string_view path, const PathStyle& style)
{
    return hasWildcard(splitLastComponent(path, style).last);
}

bool acceptPlainFile(const std::string& /*path*/, const file_system::Entry& entry)
{
    return isPlainFile(entry.kind, entry.hidden);
}

} // namespace

bool isPlainFile(file_system::Kind kind, bool hidden)
{
    return kind == file_system::Kind::file && !hidden;
}

std::string fileExists(std::string_view pattern, file_system::FileSystem& files, const PathStyle& style)
{
    const LastComponent last =
        lastComponentHasWildcard(pattern, style) ? LastComponent::pattern : LastComponent::byteOrder;
    const std::optional<std::string> found = findIgnoringLetterCase(files, pattern, last, acceptPlainFile, style);
    return found ? std::string(splitLastComponent(*found, style).last) : std::string();
}

std::optional<std::string> resolveModelFile(std::string_view typedPath, file_system::FileSystem& files,
                                            bool (*patternAllowed)(std::string_view), const PathStyle& style)
{
    const std::string lowered = asciiLowered(typedPath);
    const bool wildcard = lastComponentHasWildcard(lowered, style);
    if (wildcard && patternAllowed(lowered)) {
        return fileExists(lowered, files, style).empty() ? std::nullopt : std::optional<std::string>(lowered);
    }
    const auto qualifiesAt = [&files](const std::string& path) {
        const file_system::Status status = files.status(path, file_system::Links::follow);
        return isPlainFile(status.kind, status.hidden);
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
    return findIgnoringLetterCase(files, typedPath, LastComponent::byteOrder, acceptPlainFile, style);
}

} // namespace pathmend
