// Iterative matching with one backtrack point for the last "*": linear in practice and free of
// the exponential blow-up of naive recursion on patterns such as "*a*a*a*b".
#include "file_names/wildcard.h"

#include "console/utf8.h"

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
    return utf8 ? utf8CharacterLength(text, at) : 1;
}

bool sameByte(char a, char b, bool ignoreCase)
{
    if (!ignoreCase) {
        return a == b;
    }
    return asciiLower(static_cast<unsigned char>(a)) == asciiLower(static_cast<unsigned char>(b));
}

// True when the pattern's character at `p` is the name's character at `n`, `length` bytes long.
bool sameCharacter(std::string_view pattern, std::size_t p, std::string_view name, std::size_t n, std::size_t length,
                   WildcardRules rules)
{
    if (characterLength(pattern, p, rules.utf8Characters) != length || p + length > pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (!sameByte(pattern[p + i], name[n + i], rules.ignoreCase)) {
            return false;
        }
    }
    return true;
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
        } else if (p < pattern.size() && sameCharacter(pattern, p, name, n, nameCharacter, rules)) {
            p += nameCharacter;
            n += nameCharacter;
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
