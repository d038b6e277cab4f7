// The skin check: exact look-ups first (one status call each), then the letter-case walk through
// directory listings, which are read once and kept.
#include "batch/skin_check.h"

#include "batch/name_prefixes.h"

#include <algorithm>
#include <optional>

#include "file_names/letter_case.h"
#include "file_names/path_text.h"
#include "file_names/wildcard.h"

namespace pathmend::batch {

namespace {

using file_system::Kind;
using file_system::Links;

// A stored name (written with "/", or with "\\" that Windows reads as a separator too) in the
// form its base directory is written in: with "\\" under a base written with "\\", which a long
// "\\?\" path on Windows needs.
std::string relativeUnder(const std::string& base, std::string_view name, const PathStyle& style)
{
    const char separator = separatorAfter(base, style);
    return separator == '/' ? std::string(name) : withSeparator(name, separator, style);
}

bool isSeparator(char c, const PathStyle& style)
{
    return style.separators.find(c) != std::string_view::npos;
}

// `looked` (a name looked up below `base`) as the file found at `found` spells it: each component
// in the letter case and form of the found path's component in its place, the separators as
// `looked` writes them. The letter-case walk goes component by component, so the two have the
// same components; should they not, the found path below the base, with "/" between components.
std::string spelledAsFound(std::string_view looked, const std::string& base, std::string_view found,
                           const PathStyle& style)
{
    const std::string start = joinPath(base, "", style);
    if (found.starts_with(start)) {
        found.remove_prefix(start.size());
    }
    const std::vector<std::string_view> components = pathComponents(found, style);
    std::string name;
    std::size_t next = 0;
    for (std::size_t at = 0; at < looked.size();) {
        const bool separators = isSeparator(looked[at], style);
        std::size_t end = at;
        while (end < looked.size() && isSeparator(looked[end], style) == separators) {
            ++end;
        }
        if (separators || next == components.size()) {
            name.append(looked.substr(at, end - at));
        } else {
            name.append(components[next++]);
        }
        at = end;
    }
    if (next == components.size()) {
        return name;
    }
    name.clear();
    for (const std::string_view component : components) {
        name.append(name.empty() ? "" : "/").append(component);
    }
    return name;
}

} // namespace

std::string_view statusWord(SkinStatus status)
{
    switch (status) {
    case SkinStatus::found:
        return "found";
    case SkinStatus::letterCase:
        return "case";
    case SkinStatus::extension:
        return "ext";
    case SkinStatus::slashes:
        return "slashes";
    case SkinStatus::prefix:
        return "prefix";
    case SkinStatus::empty:
        return "empty";
    case SkinStatus::missing:
        return "missing";
    }
    return "missing";
}

SkinChecker::SkinChecker(std::vector<SearchPlace> places, const PathStyle& diskStyle)
    : places_(std::move(places))
    , diskStyle_(diskStyle)
{
    for (const SearchPlace& place : places_) {
        files_.push_back(std::make_unique<file_system::ListingCache>(*place.files));
        held_.push_back(place.archive.empty() ? files_.back()->holdDirectory(place.base) : -1);
        directories_.emplace_back();
        // An archive's base directory is the one that holds it.
        const std::size_t separator = place.archive.find_last_of("/\\");
        baseNames_.emplace_back(place.archive.empty() ? baseDirectoryName(place.base)
                                : separator == std::string::npos
                                    ? std::string_view{}
                                    : baseDirectoryName(std::string_view(place.archive).substr(0, separator)));
    }
}

namespace {

std::vector<SearchPlace> directoriesOn(file_system::FileSystem& files, const std::vector<std::string>& bases)
{
    std::vector<SearchPlace> places;
    places.reserve(bases.size());
    for (const std::string& base : bases) {
        places.push_back({&files, base, {}});
    }
    return places;
}

} // namespace

SkinChecker::SkinChecker(file_system::FileSystem& files, const std::vector<std::string>& bases,
                         const PathStyle& diskStyle)
    : SkinChecker(directoriesOn(files, bases), diskStyle)
{
}

SkinChecker::~SkinChecker()
{
    for (std::size_t place = 0; place < held_.size(); ++place) {
        files_[place]->releaseDirectory(held_[place]);
    }
}

bool SkinChecker::isFileIn(std::size_t place, std::string_view relative, std::string& path)
{
    const PathStyle& style = styleOf(place);
    const std::string below = relativeUnder(places_[place].base, relative, style);
    path = joinPath(places_[place].base, below, style);
    return files_[place]->statusBelow(held_[place], below, path, Links::follow).kind == Kind::file;
}

const PathStyle& SkinChecker::styleOf(std::size_t place) const
{
    // Inside an archive names are written with "/" and keep their letter case.
    return places_[place].archive.empty() ? diskStyle_ : kPosixPaths;
}

SkinChecker::Split SkinChecker::splitIn(std::size_t place, std::string_view relative)
{
    const PathStyle& style = styleOf(place);
    Split split;
    split.under = relativeUnder(places_[place].base, relative, style);
    const PathSplit parts = splitLastComponent(split.under, style);
    split.lastAt = parts.directory.size();
    split.directories = &directoriesOf(place, parts.directory);
    return split;
}

std::string SkinChecker::findInAnyCase(std::size_t place, const Split& split, std::string_view last,
                                       std::string_view looked, std::string& name)
{
    // An engine opening the image follows links, so a link to a file counts as the file.
    static const AcceptEntry isFile = [](const std::string& /*path*/, const file_system::Entry& entry) {
        return entry.kind == Kind::file;
    };
    for (const std::string& directory : *split.directories) {
        const std::optional<std::string> found = findInDirectoryIgnoringLetterCase(
            *files_[place], directory, last, LastComponent::exactFirst, isFile, styleOf(place));
        if (found) {
            name = spelledAsFound(looked, places_[place].base, *found, styleOf(place));
            return places_[place].shown(*found);
        }
    }
    return {};
}

const std::vector<std::string>& SkinChecker::directoriesOf(std::size_t place, std::string_view directory)
{
    auto& known = directories_[place];
    const std::string key(directory);
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    if (known.size() >= kMostDirectoryParts) {
        known.clear();
    }
    return known
        .emplace(key, directoriesIgnoringLetterCase(*files_[place], places_[place].base, directory, styleOf(place)))
        .first->second;
}

bool SkinChecker::findNear(std::string_view relative, CheckResult& result)
{
    std::string exact;
    for (std::size_t place = 0; place < places_.size(); ++place) {
        if (!isFileIn(place, relative, exact)) {
            continue;
        }
        result = {SkinStatus::found, places_[place].shown(exact), {}};
        result.name = relative;
        std::string there;
        for (std::size_t later = place + 1; later < places_.size(); ++later) {
            if (isFileIn(later, relative, there)) {
                result.shadowed.push_back(places_[later].shown(there));
            }
        }
        return true;
    }
    // The name's directory part resolved once in each place, for every look-up below.
    std::vector<Split> splits;
    splits.reserve(places_.size());
    for (std::size_t place = 0; place < places_.size(); ++place) {
        splits.push_back(splitIn(place, relative));
        const Split& split = splits.back();
        std::string name;
        std::string real = findInAnyCase(place, split, std::string_view(split.under).substr(split.lastAt), relative, name);
        if (!real.empty()) {
            result = {SkinStatus::letterCase, std::move(real), {}};
            result.name = std::move(name);
            return true;
        }
    }
    const std::string_view own = extensionOf(relative);
    std::string other;
    for (std::size_t place = 0; place < places_.size(); ++place) {
        const Split& split = splits[place];
        if (split.directories->empty()) {
            continue;
        }
        const std::string_view last = std::string_view(split.under).substr(split.lastAt);
        const std::string_view stem = last.substr(0, last.size() - extensionOf(last).size());
        for (const std::string_view extension : kImageExtensions) {
            if (asciiEqualIgnoringCase(own, extension)) {
                continue;
            }
            other.assign(stem).append(extension);
            std::string name;
            std::string real = findInAnyCase(place, split, other, withExtension(relative, extension), name);
            if (!real.empty()) {
                result = {SkinStatus::extension, std::move(real), {}};
                result.name = std::move(name);
                return true;
            }
        }
    }
    return false;
}

CheckResult SkinChecker::check(std::string_view name)
{
    CheckResult result = checkAsStored(name);
    if (result.status != SkinStatus::missing) {
        return result;
    }
    // A name made on another machine may carry its absolute start: the same look-ups on what is
    // left without it tell which prefix to strip.
    for (const std::string_view prefix : absolutePrefixes(name, baseNames_)) {
        CheckResult stripped = checkAsStored(name.substr(prefix.size()));
        if (stripped.status != SkinStatus::missing && stripped.status != SkinStatus::empty) {
            stripped.status = SkinStatus::prefix;
            stripped.prefix = prefix;
            return stripped;
        }
    }
    return result;
}

CheckResult SkinChecker::checkAsStored(std::string_view name)
{
    if (name.empty()) {
        return {SkinStatus::empty, {}};
    }
    CheckResult result;
    if (findNear(name, result)) {
        return result;
    }
    if (name.find('\\') != std::string_view::npos) {
        std::string withSlashes(name);
        std::replace(withSlashes.begin(), withSlashes.end(), '\\', '/');
        if (findNear(withSlashes, result)) {
            result.status = SkinStatus::slashes;
            return result;
        }
    }
    return {SkinStatus::missing, {}};
}

} // namespace pathmend::batch
