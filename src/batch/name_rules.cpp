// The rewrite rules as plain functions over byte strings.
#include "batch/name_rules.h"

#include <algorithm>
#include <charconv>

#include "file_names/wildcard.h"

namespace pathmend::batch {

namespace {

NameRule rule(NameRule::Kind kind, std::string_view text = {}, std::string_view with = {}, std::uint32_t skin = 0)
{
    NameRule made;
    made.kind = kind;
    made.text = text;
    made.with = with;
    made.skin = skin;
    return made;
}

std::string stripPrefix(std::string_view name, std::string_view prefix)
{
    if (name.size() >= prefix.size() && asciiEqualIgnoringCase(name.substr(0, prefix.size()), prefix)) {
        return std::string(name.substr(prefix.size()));
    }
    return std::string(name);
}

std::string replaceAll(std::string_view name, std::string_view old, std::string_view with)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = name.find(old); at != std::string_view::npos; at = name.find(old, from)) {
        result.append(name.substr(from, at - from)).append(with);
        from = at + old.size();
    }
    return result.append(name.substr(from));
}

std::string withSlashes(std::string_view name)
{
    std::string result(name);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Both separators count: a stored name may use either.
std::string withExtension(std::string_view name, std::string_view extension)
{
    const std::size_t separator = name.find_last_of("/\\");
    const std::size_t componentStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = name.rfind('.');
    const std::size_t stemEnd = dot != std::string_view::npos && dot >= componentStart ? dot : name.size();
    return std::string(name.substr(0, stemEnd)).append(extension);
}

} // namespace

std::optional<NameRule> replaceRule(std::string_view value, std::string& problem)
{
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos) {
        problem = "--replace needs OLD=NEW";
        return std::nullopt;
    }
    if (equals == 0) {
        problem = "--replace needs a text to replace before the '='";
        return std::nullopt;
    }
    return rule(NameRule::Kind::replace, value.substr(0, equals), value.substr(equals + 1));
}

std::optional<NameRule> extensionRule(std::string_view value, std::string& problem)
{
    if (value.find_first_of("/\\") != std::string_view::npos) {
        problem = "--ext takes an extension, not a path";
        return std::nullopt;
    }
    if (value.starts_with('.')) {
        value.remove_prefix(1);
    }
    return rule(NameRule::Kind::extension, value.empty() ? std::string() : "." + std::string(value));
}

std::optional<NameRule> setRule(std::string_view value, std::string& problem)
{
    const std::size_t equals = value.find('=');
    std::uint32_t skin = 0;
    const char* end = value.data() + (equals == std::string_view::npos ? value.size() : equals);
    const auto parsed = std::from_chars(value.data(), end, skin);
    if (equals == std::string_view::npos || equals == 0 || parsed.ec != std::errc{} || parsed.ptr != end
        || skin == 0) {
        problem = "--set needs N=NAME with a skin number N from 1";
        return std::nullopt;
    }
    const std::string_view name = value.substr(equals + 1);
    if (name.size() > kLongestName) {
        problem = "--set: the name is " + std::to_string(name.size()) + " bytes, longer than 63";
        return std::nullopt;
    }
    return rule(NameRule::Kind::set, name, {}, skin);
}

NameRule stripPrefixRule(std::string_view prefix)
{
    return rule(NameRule::Kind::stripPrefix, prefix);
}

NameRule slashesRule()
{
    return rule(NameRule::Kind::slashes);
}

NameRule lowerRule()
{
    return rule(NameRule::Kind::lower);
}

std::string applyRules(const std::vector<NameRule>& rules, std::uint32_t skin, std::string_view name)
{
    std::string current(name);
    for (const NameRule& step : rules) {
        if (step.kind == NameRule::Kind::set) {
            if (step.skin == skin) {
                current = step.text;
            }
            continue;
        }
        if (current.empty()) {
            continue;
        }
        switch (step.kind) {
        case NameRule::Kind::stripPrefix:
            current = stripPrefix(current, step.text);
            break;
        case NameRule::Kind::replace:
            current = replaceAll(current, step.text, step.with);
            break;
        case NameRule::Kind::slashes:
            current = withSlashes(current);
            break;
        case NameRule::Kind::lower:
            current = asciiLowered(current);
            break;
        case NameRule::Kind::extension:
            current = withExtension(current, step.text);
            break;
        case NameRule::Kind::set:
            break;
        }
    }
    return current;
}

std::uint32_t highestSetSkin(const std::vector<NameRule>& rules)
{
    std::uint32_t highest = 0;
    for (const NameRule& step : rules) {
        if (step.kind == NameRule::Kind::set) {
            highest = std::max(highest, step.skin);
        }
    }
    return highest;
}

bool hasSetRule(const std::vector<NameRule>& rules)
{
    return highestSetSkin(rules) != 0;
}

} // namespace pathmend::batch
