// Name matching rules shared by every platform's directory search.
#include "file_names/directory.h"

namespace pathmend {

namespace {

unsigned char asciiLower(unsigned char c)
{
    // Bytes from 0x80 up pass unchanged, so letters outside ASCII compare equal only when their
    // bytes are identical.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(char a, char b)
{
    return asciiLower(static_cast<unsigned char>(a)) == asciiLower(static_cast<unsigned char>(b));
}

} // namespace

std::string asciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    }
    return lowered;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal sizes also keep b[i] in range in the loop below.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameIgnoringCase(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    // Iterative matcher with one backtrack point for the last '*': linear in practice and free of
    // the exponential blow-up of naive recursion on patterns such as "*a*a*a*b".
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison; otherwise a "*" in the name would use
        // it up as an ordinary character. It first stands for an empty run, and both positions are
        // kept for a retry.
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || sameIgnoringCase(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            // On a mismatch the last star takes one more byte and matching resumes after it. For
            // "*ab" and "aab", "b" fails against the second "a", `n` restarts at 1, and "ab" then
            // matches.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left when the name runs out match nothing, so "a*" accepts "a", while any other
    // leftover makes the match fail.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

PathSplit splitAtLastComponent(std::string_view path, std::string_view separators)
{
    const std::size_t separator = path.find_last_of(separators);
    if (separator == std::string_view::npos) {
        return {{}, path};
    }
    // A path ending in a separator gives an empty last component: "dir/" splits into "dir/" and
    // "".
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

bool lastComponentHasWildcard(std::string_view path)
{
    return splitAtLastComponent(path).last.find_first_of("*?") != std::string_view::npos;
}

} // namespace pathmend
