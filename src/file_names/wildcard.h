// The one wildcard matcher: "*" stands for any run of characters, "?" for one character. A
// character is a byte, or a whole UTF-8 sequence (a byte that starts no valid sequence counts as
// one character); letters compare as they are, or with ASCII letter case folded.
#pragma once

#include <string>
#include <string_view>

namespace pathmend {

struct WildcardRules {
    bool utf8Characters = false;
    bool ignoreCase = false;
};

bool wildcardMatches(std::string_view pattern, std::string_view name, WildcardRules rules);

// True when the text holds "*" or "?".
bool hasWildcard(std::string_view text);

// ASCII letter case helpers shared by the name comparisons (A to Z only).
std::string asciiLowered(std::string_view text);
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);

} // namespace pathmend
