// The rewrite rules as plain functions over byte strings.
#include "batch/name_rules.h"

#include <algorithm>
#include <charconv>

#include "file_names/wildcard.h"

namespace pathmend::batch {

namespace {

// `text` and `with` are copied into the rule's own strings, so a rule outlives the command-line
// value or the temporary it was made from. Fields a kind does not use stay empty, or 0 for `skin`.
NameRule rule(NameRule::Kind kind, std::string_view text = {}, std::string_view with = {}, std::uint32_t skin = 0)
{
    NameRule made;
    made.kind = kind;
    made.text = text;
    made.with = with;
    made.skin = skin;
    return made;
}

bool isSeparator(char byte)
{
    return byte == '/' || byte == '\\';
}

// ASCII letter case aside, and a slash and a backslash taken for the same character.
bool samePathByte(char a, char b)
{
    if (isSeparator(a) && isSeparator(b)) {
        return true;
    }
    // Only A-Z are folded; bytes outside ASCII must match exactly, so a UTF-8 letter in the other
    // case is a mismatch.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// The prefix is a path: either separator matches either, and one that ends where a component of
// the name ends takes the separator after it too, so that what is left is a relative path.
std::string stripPrefix(std::string_view name, std::string_view prefix)
{
    // The length test has to come first: std::equal reads as many bytes of `name` as `prefix` has.
    if (name.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), name.begin(), samePathByte)) {
        return std::string(name);
    }
    std::size_t end = prefix.size();
    // With prefix "C:\art", the name "c:/art/a.pcx" matches 6 bytes, and the separator at index 6
    // goes too, leaving "a.pcx". Prefix "C:\ar" stops inside a component, so "t/a.pcx" is left.
    // Just one separator is taken, and none when the prefix already ends with one.
    if (!prefix.empty() && !isSeparator(prefix.back()) && end < name.size() && isSeparator(name[end])) {
        ++end;
    }
    return std::string(name.substr(end));
}

// `old` must not be empty, or the search would match at the same place without end; replaceRule
// refuses such a value.
std::string replaceAll(std::string_view name, std::string_view old, std::string_view with)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = name.find(old); at != std::string_view::npos; at = name.find(old, from)) {
        result.append(name.substr(from, at - from)).append(with);
        // The search goes on in `name` after the match, so inserted text is never matched again
        // and matches do not overlap: "aa" to "b" turns "aaa" into "ba".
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
    // A dot before the last component belongs to a directory: in "a.b/skin" the dot is at 1 and
    // the component starts at 4, so ".png" is appended to the whole name, giving "a.b/skin.png".
    const std::size_t stemEnd = dot != std::string_view::npos && dot >= componentStart ? dot : name.size();
    return std::string(name.substr(0, stemEnd)).append(extension);
}

void applyRule(const NameRule& step, std::uint32_t skin, std::string& current)
{
    // Handled ahead of the empty-name test, because `set` is the one rule that can name a skin
    // whose name is empty.
    if (step.kind == NameRule::Kind::set) {
        if (step.skin == skin) {
            current = step.text;
        }
        return;
    }
    // Without this, an extension rule would turn an empty name into a bare ".png". It also holds
    // for a name that an earlier rule emptied.
    if (current.empty()) {
        return;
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

// A rule's value as the user typed it, in single quotes, with control bytes as \xHH so that the
// message stays one line.
std::string quoted(std::string_view value)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text = "'";
    for (const char byte : value) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control bytes; as unsigned they are kept as they are.
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7F) {
            text.append("\\x").append(1, kHex[code >> 4U]).append(1, kHex[code & 0xFU]);
        } else {
            text += byte;
        }
    }
    return text + "'";
}

} // namespace

std::optional<NameRule> replaceRule(std::string_view value, std::string& problem)
{
    // The first '=' splits the value, so NEW may hold more of them but OLD cannot: "a=b=c"
    // replaces "a" with "b=c". An empty NEW deletes OLD.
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
    // One leading dot is dropped and put back below, so "png" and ".png" make the same rule, while
    // "" and "." both make the rule that removes an extension.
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
    // The number must fill everything before the '=': "1x=a" stops the parse early, and a number
    // too large for 32 bits sets `ec`. Skin 0 is refused because skins count from 1 and
    // highestSetSkin returns 0 for no `set` rule.
    if (equals == std::string_view::npos || equals == 0 || parsed.ec != std::errc{} || parsed.ptr != end
        || skin == 0) {
        problem = "--set needs N=NAME with a skin number N from 1";
        return std::nullopt;
    }
    // Its length is measured only once every rule has applied: a later rule may shorten it.
    return rule(NameRule::Kind::set, value.substr(equals + 1), {}, skin);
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

std::string applyRules(const std::vector<NameRule>& rules, std::uint32_t skin, std::string_view name,
                       std::vector<std::uint64_t>* changedByRule)
{
    std::string current(name);
    for (std::size_t index = 0; index < rules.size(); ++index) {
        if (changedByRule == nullptr) {
            applyRule(rules[index], skin, current);
            continue;
        }
        // Comparing texts counts real changes, not matches: a replace that puts back the same text
        // counts nothing. `changedByRule` needs an entry for every rule, and counts add to what it
        // already holds, so one vector can serve many names.
        const std::string before = current;
        applyRule(rules[index], skin, current);
        if (current != before) {
            ++(*changedByRule)[index];
        }
    }
    return current;
}

std::string ruleLabel(const NameRule& rule)
{
    switch (rule.kind) {
    case NameRule::Kind::stripPrefix:
        return "--strip-prefix " + quoted(rule.text);
    case NameRule::Kind::replace:
        return "--replace " + quoted(rule.text + "=" + rule.with);
    case NameRule::Kind::slashes:
        return "--slashes";
    case NameRule::Kind::lower:
        return "--lower";
    case NameRule::Kind::extension:
        return "--ext " + quoted(rule.text);
    case NameRule::Kind::set:
        return "--set " + quoted(std::to_string(rule.skin) + "=" + rule.text);
    }
    return {};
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
    // Relies on setRule never making a rule for skin 0.
    return highestSetSkin(rules) != 0;
}

} // namespace pathmend::batch
