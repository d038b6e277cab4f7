// The skin check: exact look-ups first (one status call each), then the letter-case search
// through directory listings, which are read once and kept.
#include "batch/skin_check.h"

#include <algorithm>
#include <optional>

#include "file_names/directory.h"
#include "file_names/tree_listing.h"

namespace pathmend::batch {

namespace {

// Listings kept at most, counted in entries; past it the cache starts again.
constexpr std::size_t kMostListedEntries = 100000;

std::string joined(const std::string& directory, std::string_view name)
{
    if (directory.empty()) {
        return std::string(name);
    }
    std::string path = directory;
    if (path.back() != '/') {
        path += '/';
    }
    return path.append(name);
}

std::string_view extensionOf(std::string_view name)
{
    const std::size_t separator = name.rfind('/');
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot >= start ? name.substr(dot) : std::string_view{};
}

std::string withExtension(std::string_view name, std::string_view extension)
{
    const std::string_view own = extensionOf(name);
    return std::string(name.substr(0, name.size() - own.size())).append(extension);
}

// Exact look-ups and plain listings of one directory each, links followed: a link to a directory
// counts as one here, since an engine opening the image would follow it.
class DiskCheckFileSystem final : public CheckFileSystem {
public:
    bool isFile(const std::string& path) override { return tree_listing::kindAt(path) == tree_listing::Kind::file; }

    bool isDirectory(const std::string& path) override
    {
        return tree_listing::kindAt(path) == tree_listing::Kind::directory;
    }

    std::vector<Entry> list(const std::string& directory) override
    {
        std::vector<tree_listing::Entry> listed;
        std::string failure;
        std::vector<Entry> entries;
        if (!tree_listing::list(directory, listed, failure)) {
            return entries;
        }
        for (tree_listing::Entry& found : listed) {
            const bool isDir = found.kind == tree_listing::Kind::directory || found.kind == tree_listing::Kind::directoryLink;
            entries.push_back({std::move(found.name), isDir, found.kind == tree_listing::Kind::file});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return entries;
    }
};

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
    case SkinStatus::empty:
        return "empty";
    case SkinStatus::missing:
        return "missing";
    }
    return "missing";
}

std::unique_ptr<CheckFileSystem> diskCheckFileSystem()
{
    return std::make_unique<DiskCheckFileSystem>();
}

SkinChecker::SkinChecker(CheckFileSystem& files, std::vector<std::string> bases)
    : files_(files)
    , bases_(std::move(bases))
{
}

const std::vector<CheckFileSystem::Entry>& SkinChecker::listing(const std::string& directory)
{
    const auto known = listings_.find(directory);
    if (known != listings_.end()) {
        return known->second;
    }
    std::vector<CheckFileSystem::Entry> entries = files_.list(directory);
    if (listedEntries_ + entries.size() > kMostListedEntries) {
        listings_.clear();
        listedEntries_ = 0;
    }
    listedEntries_ += entries.size();
    return listings_.emplace(directory, std::move(entries)).first->second;
}

std::string SkinChecker::findIgnoringCase(const std::string& base, std::string_view relative)
{
    const std::size_t slash = relative.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view component = relative.substr(0, slash);
    const std::string_view rest = last ? std::string_view{} : relative.substr(slash + 1);
    const auto fits = [&](std::string path) -> std::string {
        if (last) {
            return path;
        }
        return findIgnoringCase(path, rest);
    };
    std::string exact = joined(base, component);
    if (last ? files_.isFile(exact) : files_.isDirectory(exact)) {
        std::string found = fits(std::move(exact));
        if (!found.empty()) {
            return found;
        }
    }
    // Every entry of another letter case is tried in byte order, as two directories may differ
    // in case alone ("models" and "Models") and only one hold the rest of the path.
    const std::vector<CheckFileSystem::Entry> entries = listing(base.empty() ? "." : base);
    for (const CheckFileSystem::Entry& entry : entries) {
        if ((last ? entry.isFile : entry.isDirectory) && entry.name != component
            && asciiEqualIgnoringCase(entry.name, component)) {
            std::string found = fits(joined(base, entry.name));
            if (!found.empty()) {
                return found;
            }
        }
    }
    return {};
}

bool SkinChecker::findNear(std::string_view relative, CheckResult& result)
{
    for (const std::string& base : bases_) {
        std::string exact = joined(base, relative);
        if (files_.isFile(exact)) {
            result = {SkinStatus::found, std::move(exact)};
            return true;
        }
    }
    for (const std::string& base : bases_) {
        std::string real = findIgnoringCase(base, relative);
        if (!real.empty()) {
            result = {SkinStatus::letterCase, std::move(real)};
            return true;
        }
    }
    const std::string_view own = extensionOf(relative);
    for (const std::string& base : bases_) {
        for (const std::string_view extension : kImageExtensions) {
            if (asciiEqualIgnoringCase(own, extension)) {
                continue;
            }
            std::string real = findIgnoringCase(base, withExtension(relative, extension));
            if (!real.empty()) {
                result = {SkinStatus::extension, std::move(real)};
                return true;
            }
        }
    }
    return false;
}

CheckResult SkinChecker::check(std::string_view name)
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
