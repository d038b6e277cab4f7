// Iterative matching with one backtrack point for the last "*": linear in practice and free of
// the exponential blow-up of naive recursion on patterns such as "*a*a*a*b".
#include "file_names/wildcard.h"

namespace pathmend {

namespace {

unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The length of the character that starts at `at`: one byte, or a whole well-formed UTF-8
// sequence when characters are counted that way.
std::size_t characterLength(std::string_view text, std::size_t at, bool utf8)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (!utf8 || lead < 0xC2 || lead > 0xF4) {
        return 1;
    }
    const std::size_t length = lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4);
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0U) != 0x80U) {
            return 1;
        }
    }
    return length;
}

bool sameByte(char a, char b, bool ignoreCase)
{
    if (!ignoreCase) {
        return a == b;
    }
    return asciiLower(static_cast<unsigned char>(a)) == asciiLower(static_cast<unsigned char>(b));
}

} // namespace

bool wildcardMatches(std::string_view pattern, std::string_view name, WildcardRules rules)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        const std::size_t nameCharacter = characterLength(name, n, rules.utf8Characters);
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += nameCharacter;
        } else if (p < pattern.size() && sameByte(pattern[p], name[n], rules.ignoreCase)) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            starName += characterLength(name, starName, rules.utf8Characters);
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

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
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameByte(a[i], b[i], true)) {
            return false;
        }
    }
    return true;
}

} // namespace pathmend
