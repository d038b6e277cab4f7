/*
 * Runs a table of patterns and names through wildcardMatches and checks each verdict under byte,
 * ASCII case-folding and UTF-8 character rules.
 */
#include "file_names/wildcard.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pathmend {
namespace {

TEST(Wildcard, StarsAndQuestionMarksByBytesOrCharactersWithOrWithoutCase)
{
    // The first flag makes ? consume a whole UTF-8 character instead of one byte; the second
    // ignores ASCII case.
    constexpr WildcardRules bytes{false, false};
    constexpr WildcardRules bytesFolded{false, true};
    constexpr WildcardRules characters{true, false};
    // Pattern comes before name, and as both are strings, a swapped row still compiles. The row of
    // 40 a's has no b, so it must fail however the stars split the name.
    const std::tuple<std::string, std::string, WildcardRules, bool> cases[] = {
        {"*.md2", "Tris.MD2", bytesFolded, true},
        {"*.md2", "Tris.MD2", bytes, false},
        {"t?is.md2", "tris.md2", bytes, true},
        {"t?is.md2", "tis.md2", bytes, false},
        {"*", "", bytes, true},
        {"a*b*c", "aXXbYYc", bytes, true},
        {"a*b*c", "aXXbYY", bytes, false},
        {"*a*a*a*b", std::string(40, 'a'), bytes, false},
        {"\xC4*", "\xC4x", bytesFolded, true},
        {"\xE4", "\xC4", bytesFolded, false},      // only ASCII letters fold
        {"?.md2", "\xC3\xA9.md2", bytes, false},   // two bytes
        {"?.md2", "\xC3\xA9.md2", characters, true}, // one character
        {"??.md2", "\xC3\xA9.md2", characters, false},
        {"?", "\xC3", characters, true},           // a byte that starts no valid sequence is one character
        {"*?", "\xE2\x82\xAC", characters, true},
        {"x*?y", "x\xE2\x82\xACy", characters, true},
        {"models/*/old", "models/tank/old", characters, true},
    };
    for (const auto& [pattern, name, rules, matches] : cases) {
        // EXPECT_EQ lets the loop continue after a mismatch, so the streamed pattern and name
        // identify each failing row.
        EXPECT_EQ(wildcardMatches(pattern, name, rules), matches) << pattern << " " << name;
    }
}

} // namespace
} // namespace pathmend
