// The skin check: exact look-ups first (one status call each), then the letter-case walk through
// directory listings, which are read once and kept.
#include "batch/skin_check.h"

#include <algorithm>
#include <optional>

#include "file_names/letter_case.h"
#include "file_names/path_text.h"
#include "file_names/wildcard.h"

namespace pathmend::batch {

namespace {

using file_system::Kind;
using file_system::Links;

// The path of a stored name under a base directory, written with the platform's separator, which
// a long "\\?\" path on Windows needs.
std::string joined(const std::string& directory, std::string_view name)
{
    return joinPath(directory, withSeparator(name));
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
    case SkinStatus::empty:
        return "empty";
    case SkinStatus::missing:
        return "missing";
    }
    return "missing";
}

SkinChecker::SkinChecker(file_system::FileSystem& files, std::vector<std::string> bases)
    : files_(files)
    , bases_(std::move(bases))
{
}

std::string SkinChecker::findInAnyCase(const std::string& base, std::string_view relative)
{
    // An engine opening the image follows links, so a link to a file counts as the file.
    const auto isFile = [](const std::string& /*path*/, const file_system::Entry& entry) {
        return entry.kind == Kind::file;
    };
    return findIgnoringLetterCaseBelow(files_, base, withSeparator(relative), LastComponent::exactFirst, isFile)
        .value_or("");
}

bool SkinChecker::findNear(std::string_view relative, CheckResult& result)
{
    for (const std::string& base : bases_) {
        std::string exact = joined(base, relative);
        if (files_.status(exact, Links::follow).kind == Kind::file) {
            result = {SkinStatus::found, std::move(exact)};
            return true;
        }
    }
    for (const std::string& base : bases_) {
        std::string real = findInAnyCase(base, relative);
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
            std::string real = findInAnyCase(base, withExtension(relative, extension));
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
