// Leading absolute parts of stored names, found as plain text: nothing here touches the disk.
#include "batch/name_prefixes.h"

#include <algorithm>

#include "file_names/wildcard.h"

namespace pathmend::batch {

namespace {

bool isSeparator(char byte)
{
    return byte == '/' || byte == '\\';
}

// The position after the separators that start at `at`.
std::size_t pastSeparators(std::string_view name, std::size_t at)
{
    while (at < name.size() && isSeparator(name[at])) {
        ++at;
    }
    return at;
}

void addOnce(std::vector<std::string_view>& prefixes, std::string_view prefix)
{
    if (!prefix.empty() && std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) {
        prefixes.push_back(prefix);
    }
}

} // namespace

std::string_view baseDirectoryName(std::string_view base)
{
    while (!base.empty() && isSeparator(base.back())) {
        base.remove_suffix(1);
    }
    const std::size_t separator = base.find_last_of("/\\");
    const std::string_view last = separator == std::string_view::npos ? base : base.substr(separator + 1);
    if (last == "." || last == ".." || (last.size() == 2 && last[1] == ':')) {
        return {};
    }
    return last;
}

std::vector<std::string_view> absolutePrefixes(std::string_view name, const std::vector<std::string>& baseNames)
{
    std::vector<std::string_view> prefixes;
    // A component ends at a separator; the part up to it and its separators is a prefix when the
    // component names a base directory, and something is left after it.
    for (std::size_t start = 0; start < name.size();) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view component = name.substr(start, end - start);
        const std::size_t rest = pastSeparators(name, end);
        if (end < name.size() && rest < name.size() && !component.empty()
            && std::any_of(baseNames.begin(), baseNames.end(), [&](const std::string& base) {
                   return !base.empty() && asciiEqualIgnoringCase(component, base);
               })) {
            addOnce(prefixes, name.substr(0, rest));
        }
        start = rest > end ? rest : end + 1;
    }
    const bool driveLetter = name.size() > 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))
        && name[1] == ':';
    if (driveLetter && pastSeparators(name, 2) < name.size()) {
        addOnce(prefixes, name.substr(0, pastSeparators(name, 2)));
    }
    if (!name.empty() && isSeparator(name[0]) && pastSeparators(name, 0) < name.size()) {
        addOnce(prefixes, name.substr(0, pastSeparators(name, 0)));
    }
    return prefixes;
}

} // namespace pathmend::batch
