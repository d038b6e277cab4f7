// Reading a plan: line by line, each field unescaped and checked, the lines gathered by model.
#include "batch/plan.h"

#include <algorithm>
#include <charconv>

#include "batch/name_escape.h"
#include "batch/name_rules.h"
#include "console/code_pages.h"
#include "model_file/skin_entry.h"

namespace pathmend::batch {

// A binary search that holds only while `renames` ascends by skin, the order parsePlan's closing
// sort gives it. The pointer leads into `renames`, so changing that vector may invalidate it; a
// skin with no rename gives null.
const PlanRename* PlanModel::find(std::uint32_t skin) const
{
    const auto before = [](const PlanRename& rename, std::uint32_t number) { return rename.skin < number; };
    const auto at = std::lower_bound(renames.begin(), renames.end(), skin, before);
    return at != renames.end() && at->skin == skin ? &*at : nullptr;
}

// Looks up the unescaped path. `byPath` holds indexes rather than pointers because `models` may
// reallocate as parsing adds to it.
const PlanModel* Plan::find(const std::string& path) const
{
    const auto at = byPath.find(path);
    return at == byPath.end() ? nullptr : &models[at->second];
}

const NameForms& storedNameForms()
{
    // Built on the first call and kept until the program ends, so the returned reference may be
    // held.
    static const NameForms forms{
        [](std::string_view stored) {
            std::string scratch;
            // Copied into a string of its own, since the result may point into `scratch`, which
            // dies with this call.
            return std::string(code_pages::storedNameAsUtf8(stored, scratch));
        },
        [](std::string_view text) -> std::optional<std::string> {
            code_pages::StoredName name = code_pages::storedNameFromUtf8(text);
            if (!name.unstorable.empty()) {
                return std::nullopt;
            }
            // A member is not moved implicitly on return; without std::move the bytes would be
            // copied.
            return std::move(name.bytes);
        },
    };
    return forms;
}

// Accepts a reading only if it survives the round trip. The text is first converted to stored
// bytes, which must show as exactly the same text; a conversion that swapped a character for a
// similar one fails here. Otherwise the text itself is taken as the stored bytes, provided they
// show unchanged.
std::optional<std::string> storedFromPlanText(std::string_view text, const NameForms& forms)
{
    if (std::optional<std::string> stored = forms.stored(text); stored && forms.shown(*stored) == text) {
        return stored;
    }
    if (forms.shown(text) == text) {
        return std::string(text);
    }
    return std::nullopt;
}

namespace {

constexpr std::string_view kForm = "PATH<TAB>N<TAB>OLD<TAB>NEW";

// The skin number as the printing writes it: decimal digits, no leading zero, 1 or more.
std::optional<std::uint32_t> skinNumber(std::string_view text)
{
    // Refusing a leading zero also refuses "0" itself, and leaves each skin a single spelling: "7"
    // passes, "07" does not.
    if (text.empty() || text.front() == '0'
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: "4294967295" fits 32 bits, "4294967296" is refused here.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The fields of one line between its tabs.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        // Without a tab, `tab` is npos and substr takes the rest. Empty fields are kept: "a\t"
        // gives "a" and "".
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// A name field: unescaped, and the stored bytes it stands for checked. `what` is "OLD" or "NEW".
bool readName(std::string_view field, std::string_view what, std::size_t longest, const NameForms& forms,
              std::string& shown, std::string& stored, std::string& problem)
{
    std::optional<std::string> text = unescapeName(field);
    if (!text) {
        problem = std::string(what) + " holds a backslash that starts no escape (\\\\ \\t \\n \\r \\xHH)";
        return false;
    }
    std::optional<std::string> bytes = storedFromPlanText(*text, forms);
    if (!bytes) {
        problem = std::string(what) + " is no name a model can store (on Windows: a character the ANSI code page "
                                      "cannot hold, or a plan not saved as UTF-8)";
        return false;
    }
    // Checked after unescaping, because the field can spell the byte as "\x00".
    if (bytes->find('\0') != std::string::npos) {
        problem = std::string(what) + " holds a NUL byte, which ends a stored name";
        return false;
    }
    // The limit counts stored bytes, not the plan's text, whose length can differ once converted.
    if (bytes->size() > longest) {
        problem = std::string(what) + " is " + std::to_string(bytes->size()) + " bytes, longer than "
                + std::to_string(longest);
        return false;
    }
    shown = std::move(*text);
    stored = std::move(*bytes);
    return true;
}

// `seen` runs parallel to `plan.models`: both grow together, and one index serves both.
struct LineReader {
    const NameForms& forms;
    PlanReading& reading;
    // For each model, its skins' renames so far: skin -> (index in renames, line).
    std::vector<std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>>> seen{};

    bool read(std::string_view line, std::size_t number)
    {
        std::string& problem = reading.problem;
        const std::vector<std::string_view> fields = fieldsOf(line);
        if (fields.size() != 4) {
            problem = "holds " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields")
                    + ", not the 4 of " + std::string(kForm);
            return false;
        }
        std::optional<std::string> path = unescapeName(fields[0]);
        if (!path) {
            problem = "PATH holds a backslash that starts no escape (\\\\ \\t \\n \\r \\xHH)";
            return false;
        }
        if (path->empty() || path->find('\0') != std::string::npos) {
            problem = path->empty() ? "PATH is empty" : "PATH holds a NUL byte";
            return false;
        }
        const std::optional<std::uint32_t> skin = skinNumber(fields[1]);
        if (!skin) {
            problem = "N must be a skin number, 1 or more, in decimal digits";
            return false;
        }
        PlanRename rename{*skin, {}, {}};
        std::string oldStored;
        std::string newShown;
        // OLD is kept as shown text and its stored bytes serve only as a check; NEW is kept as
        // stored bytes. NEW's limit leaves room for the terminator.
        if (!readName(fields[2], "OLD", kSkinNameSize, forms, rename.oldName, oldStored, problem)
            || !readName(fields[3], "NEW", kLongestName, forms, newShown, rename.newName, problem)) {
            return false;
        }
        // try_emplace copies the path into the key, so `*path` is still whole when it is moved
        // into the model below.
        const auto [model, added] = reading.plan.byPath.try_emplace(*path, reading.plan.models.size());
        if (added) {
            reading.plan.models.push_back({std::move(*path), {}});
            seen.emplace_back();
        }
        PlanModel& planned = reading.plan.models[model->second];
        // Records the index the push_back below will fill. These indexes hold only until the
        // renames are sorted, so sorting must wait until every line is read.
        const auto [earlier, first] = seen[model->second].try_emplace(*skin, planned.renames.size(), number);
        if (!first) {
            const PlanRename& before = planned.renames[earlier->second.first];
            if (before.oldName == rename.oldName && before.newName == rename.newName) {
                return true; // the same line again
            }
            problem = "skin " + std::to_string(*skin) + " of this path is renamed on line "
                    + std::to_string(earlier->second.second) + " already, differently";
            return false;
        }
        planned.renames.push_back(std::move(rename));
        return true;
    }
};

} // namespace

// Stops at the first bad line and returns an empty plan with the problem and its line, so no
// partly read plan gets out. Blank lines are skipped but still counted, which keeps the numbers
// true to the text.
PlanReading parsePlan(std::string_view text, const NameForms& forms)
{
    PlanReading reading;
    LineReader reader{forms, reading};
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no line feed left, `end + 1` would wrap to 0, remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (!reader.read(line, number)) {
            reading.problemLine = number;
            reading.plan = Plan{};
            return reading;
        }
    }
    for (PlanModel& model : reading.plan.models) {
        std::sort(model.renames.begin(), model.renames.end(),
                  [](const PlanRename& a, const PlanRename& b) { return a.skin < b.skin; });
    }
    return reading;
}

PlanReading parsePlanFile(std::string_view bytes, const NameForms& forms)
{
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        PlanReading reading;
        reading.problem = "the plan is UTF-16 text; save it as UTF-8";
        reading.problemLine = 1;
        return reading;
    }
    // Left in place, the mark would become part of the first line's PATH, and that model would not
    // be found under its real path.
    if (bytes.starts_with(kUtf8Mark)) {
        bytes.remove_prefix(kUtf8Mark.size());
    }
    return parsePlan(bytes, forms);
}

} // namespace pathmend::batch
