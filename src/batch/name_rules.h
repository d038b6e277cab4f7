// The rules a rewrite applies to every skin name, in the order the command line gives them, and
// the checks on what they produce: a new name must fit the 64-byte field with its terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathmend::batch {

// The longest name a skin field holds with a terminator after it.
inline constexpr std::size_t kLongestName = 63;

struct NameRule {
    enum class Kind {
        stripPrefix, // remove `text` from the start, ASCII letter case ignored, / and \ alike; a
                     // prefix ending where a component ends takes the separator after it too
        replace,     // every occurrence of `text` becomes `with`, literally, left to right
        slashes,     // every backslash becomes a slash
        lower,       // ASCII A-Z become a-z
        extension,   // the last path component's extension becomes `text` (".png", or "" for none)
        set,         // skin `skin` gets the name `text`
    };
    Kind kind = Kind::slashes;
    std::string text;
    std::string with;
    std::uint32_t skin = 0; // for `set`, counted from 1
};

// The rules parsed from their command-line values. Each returns nothing, with the reason in
// `problem`, when the value cannot be a rule.
std::optional<NameRule> replaceRule(std::string_view value, std::string& problem);  // OLD=NEW
std::optional<NameRule> extensionRule(std::string_view value, std::string& problem); // png, .png or ""
std::optional<NameRule> setRule(std::string_view value, std::string& problem);      // N=NAME
NameRule stripPrefixRule(std::string_view prefix);
NameRule slashesRule();
NameRule lowerRule();

// The name of skin `skin` (from 1) after every rule in order. An empty name stays empty under
// every rule but `set`. With `changedByRule` (one count per rule), each rule that changed the name
// as it came to that rule counts one.
std::string applyRules(const std::vector<NameRule>& rules, std::uint32_t skin, std::string_view name,
                       std::vector<std::uint64_t>* changedByRule = nullptr);

// The rule as the command line gives it, for messages: "--strip-prefix 'C:\Users\art\'".
std::string ruleLabel(const NameRule& rule);

// The highest skin number a `set` rule names, or 0 when there is none.
std::uint32_t highestSetSkin(const std::vector<NameRule>& rules);

// True when any rule is a `set`, which names one skin of one model.
bool hasSetRule(const std::vector<NameRule>& rules);

} // namespace pathmend::batch
