// The texts of pathmend-batch. The JSON objects are built one value at a time: plain text as it
// is, any other string through nlohmann::json, so that every string is escaped as JSON requires.
#include "batch/batch_text.h"

#include <algorithm>
#include <charconv>
#include <vector>
#include <nlohmann/json.hpp>

#include "batch/name_escape.h"

namespace pathmend::batch {

namespace {

// Writes the number in decimal. The largest 64-bit value has 20 digits, so the 24-byte buffer
// always holds it and the conversion cannot fail for want of room. std::to_chars adds no
// terminating zero, hence the append up to result.ptr.
void appendNumber(std::string& out, std::uint64_t value)
{
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

// Only a count of exactly 1 takes the singular, so zero reads "0 models".
void appendCounted(std::string& out, std::uint64_t count, std::string_view one, std::string_view many)
{
    appendNumber(out, count);
    out += ' ';
    out.append(count == 1 ? one : many);
}

// True when the bytes stand for themselves inside a JSON string: printable ASCII other than the
// quote and the backslash, as most paths and names are.
bool isPlainJsonText(std::string_view bytes)
{
    // Bytes from 0x80 up fail this test whether char is signed (they are negative, below 0x20) or
    // unsigned (they are above 0x7E). An empty text passes and is written as "".
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) {
        return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
    });
}

// `"key":"text"` with the text as a JSON string, and `,"bytesKey":"hex"` after it when the string
// does not give back exactly the bytes. The keys are this program's own plain words. Plain text
// is copied between its quotes as it is, with no JSON value made for it: on a tree of small
// models that made `list --json` cost twice the text form.
void appendJsonText(std::string& out, std::string_view key, std::string_view bytes, std::string_view bytesKey)
{
    out.append("\"").append(key).append("\":");
    if (isPlainJsonText(bytes)) {
        out.append("\"").append(bytes).append("\"");
        return;
    }
    // dump() throws on a string that is not valid UTF-8, so the bytes are tested before they reach
    // it. Here the JSON string gives back the exact bytes, and no hex is needed.
    if (isWellFormedUtf8(bytes)) {
        out.append(nlohmann::json(std::string(bytes)).dump());
        return;
    }
    // The replacement characters lose the original bytes, so this is the one branch that adds the
    // hex under bytesKey.
    out.append(nlohmann::json(lossyUtf8(bytes)).dump());
    out.append(",\"").append(bytesKey).append("\":\"").append(hexBytes(bytes)).append("\"");
}

// The columns that the three kinds of result line share. It ends with a tab, so the caller goes
// straight on with the name.
void appendPrefix(std::string& out, std::string_view path, std::uint32_t skin)
{
    appendEscaped(out, path);
    out += '\t';
    appendNumber(out, skin);
    out += '\t';
}

} // namespace

void appendListLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view name)
{
    appendPrefix(out, path, skin);
    appendEscaped(out, name);
    out.append(kLineEnd);
}

// The number of columns varies. The found path is the fifth, left empty when there is none; with
// the status `prefix` the sixth is the prefix and shadowed paths start at the seventh, otherwise
// they start at the sixth. A reader must therefore look at the status before it takes the sixth
// column for either.
void appendCheckLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view name,
                     const CheckResult& result)
{
    appendPrefix(out, path, skin);
    appendEscaped(out, name);
    out += '\t';
    out.append(statusWord(result.status));
    out += '\t';
    appendEscaped(out, result.path);
    if (result.status == SkinStatus::prefix) {
        out += '\t';
        appendEscaped(out, result.prefix);
    }
    for (const std::string& shadowed : result.shadowed) {
        out += '\t';
        appendEscaped(out, shadowed);
    }
    out.append(kLineEnd);
}

void appendChangeLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view oldName,
                      std::string_view newName)
{
    appendPrefix(out, path, skin);
    appendEscaped(out, oldName);
    out += '\t';
    appendEscaped(out, newName);
    out.append(kLineEnd);
}

// Writes the opening of the object at once and leaves the "skins" array open, so the text is valid
// JSON only after finish(). The object keeps a reference to `out`, which must outlive it.
JsonModel::JsonModel(std::string& out, std::string_view path)
    : out_(out)
{
    out_ += '{';
    appendJsonText(out_, "path", path, "path_bytes");
    out_.append(R"(,"skins":[)");
}

// Writes a skin's object up to its name and leaves it open: addName closes it directly, addCheck
// first adds its own keys. Whether a comma is due is kept in first_ and not read from the end of
// out_, because the caller may have emptied out_ between two skins.
void JsonModel::startSkin(std::uint32_t number, std::string_view name, std::string_view stored)
{
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
    out_.append(R"({"number":)");
    appendNumber(out_, number);
    out_ += ',';
    // With nothing converted, appendJsonText decides by itself whether the hex is needed.
    if (name == stored) {
        appendJsonText(out_, "name", name, "bytes");
        return;
    }
    // The name was converted for showing, so the hex is written even when the name is well-formed
    // UTF-8. It holds the stored bytes, not those of the shown name.
    out_.append(R"("name":)").append(nlohmann::json(isWellFormedUtf8(name) ? std::string(name) : lossyUtf8(name)).dump());
    out_.append(R"(,"bytes":")").append(hexBytes(stored)).append("\"");
}

void JsonModel::addName(std::uint32_t number, std::string_view name, std::string_view stored)
{
    startSkin(number, name, stored);
    out_ += '}';
}

void JsonModel::addCheck(std::uint32_t number, std::string_view name, std::string_view stored,
                         const CheckResult& result)
{
    startSkin(number, name, stored);
    out_.append(R"(,"status":")").append(statusWord(result.status)).append("\"");
    // An empty path means that nothing was found. It becomes null, so that a consumer need not
    // treat an empty string as a special case.
    if (result.path.empty()) {
        out_.append(R"(,"found":null)");
    } else {
        out_ += ',';
        appendJsonText(out_, "found", result.path, "found_bytes");
    }
    if (result.status == SkinStatus::prefix) {
        out_ += ',';
        appendJsonText(out_, "prefix", result.prefix, "prefix_bytes");
    }
    if (!result.shadowed.empty()) {
        out_.append(R"(,"shadowed":[)");
        for (std::size_t i = 0; i < result.shadowed.size(); ++i) {
            out_.append(i == 0 ? "{" : ",{");
            appendJsonText(out_, "path", result.shadowed[i], "path_bytes");
            out_ += '}';
        }
        out_ += ']';
    }
    out_ += '}';
}

// Closes the array and then the object. A model to which no skin was added ends as "skins":[].
void JsonModel::finish()
{
    out_.append("]}").append(kLineEnd);
}

void appendJsonError(std::string& out, std::string_view path, std::string_view error)
{
    out += '{';
    appendJsonText(out, "path", path, "path_bytes");
    out += ',';
    appendJsonText(out, "error", error, "error_bytes");
    out.append("}").append(kLineEnd);
}

namespace {

// The optimal string alignment distance: insertions, deletions, changes and swaps of neighbours.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    // Folds ASCII letters only and leaves other bytes as they are, so the result does not depend
    // on the locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b. The extra
    // row and column stand for the empty beginning, which is i deletions or j insertions away.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            // The three choices are a deletion, an insertion, and a change that costs nothing when
            // the letters match. They read the cells above, to the left and diagonally between,
            // which the loop order has already filled.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two neighbours swapped count as one edit instead of two. For "lsit" against "list",
            // at i = 3 and j = 3 the "si" and "is" cross over, so the cell becomes d[1][1] + 1 =
            // 1, and the last letter keeps it at 1.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

// Starting `best` at 3 lets through distances up to 2, and the strict comparison keeps the earlier
// of two equally near words. The test against the word's length stops a short word from matching
// by being replaced altogether: "ls" is 2 edits from "list", not fewer than its own 2 letters, so
// it gets no suggestion. The view returned points into the text of `known`, not into `word`.
std::string_view nearestWord(std::string_view word, std::span<const std::string_view> known)
{
    std::string_view nearest;
    std::size_t best = 3;
    for (const std::string_view candidate : known) {
        const std::size_t distance = editDistance(word, candidate);
        if (distance < best && distance < word.size()) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string errorLine(std::string_view path, std::string_view reason)
{
    std::string line = "ERROR: ";
    appendEscaped(line, path);
    line.append(": ");
    appendEscaped(line, reason);
    return line.append(kLineEnd);
}

// A check is well only when every name has the status `found`; any other status makes it false,
// while a run with no names passes. The flags interrupted and notDurable play no part here.
bool Tally::allWell(Command command) const
{
    const bool anyBad = refused != 0 || failed != 0 || unreadable != 0 || output.kind == OutputFailure::Kind::failed;
    if (command == Command::check) {
        return !anyBad && byStatus[static_cast<int>(SkinStatus::found)] == names;
    }
    return !anyBad;
}

// Unlike errorLine, this adds the text as it is, so a caller that puts a path into it must escape
// it first.
std::string warningLine(std::string_view text)
{
    std::string line = "warning: ";
    return line.append(text).append(kLineEnd);
}

std::string summaryLine(Command command, bool dryRun, const Tally& tally, const std::vector<std::string>& ruleLabels)
{
    std::string line;
    switch (command) {
    case Command::list:
        line = "listed ";
        appendCounted(line, tally.models, "model", "models");
        line += ", ";
        appendCounted(line, tally.names, "name", "names");
        break;
    case Command::check: {
        line = "checked ";
        appendCounted(line, tally.models, "model", "models");
        line += ", ";
        appendCounted(line, tally.names, "name", "names");
        line += ": ";
        // Every status is shown, zeros included, in the order of the enum. The cast relies on the
        // values running from 0 to kStatusCount - 1 without a gap.
        for (int status = 0; status < kStatusCount; ++status) {
            if (status > 0) {
                line += ", ";
            }
            appendNumber(line, tally.byStatus[status]);
            line += ' ';
            line.append(statusWord(static_cast<SkinStatus>(status)));
        }
        break;
    }
    case Command::rewrite:
        // A dry run is tested first, since it has written nothing whose durability could be in
        // doubt.
        line = dryRun ? "would rewrite " : tally.notDurable ? "wrote (not known to be on the storage) " : "rewrote ";
        appendNumber(line, tally.changedModels);
        line += " of ";
        appendCounted(line, tally.models, "model", "models");
        line += ", ";
        appendCounted(line, tally.names, "name", "names");
        for (std::size_t rule = 0; rule < ruleLabels.size() && rule < tally.byRule.size(); ++rule) {
            line.append(rule == 0 ? " (" : ", ").append(ruleLabels[rule]).append(" ");
            appendNumber(line, tally.byRule[rule]);
        }
        if (!ruleLabels.empty()) {
            line += ')';
        }
        break;
    case Command::undo:
        line = dryRun ? "would restore " : "restored ";
        appendNumber(line, tally.changedModels);
        line += " of ";
        appendCounted(line, tally.models, "model", "models");
        break;
    }
    // A count of zero leaves no trace in the line: 2 refused, 0 failed and 1 unreadable give "; 2
    // refused; 1 not read".
    const auto addCount = [&line](std::uint64_t count, std::string_view what) {
        if (count != 0) {
            line += "; ";
            appendNumber(line, count);
            line += ' ';
            line.append(what);
        }
    };
    addCount(tally.refused, "refused");
    addCount(tally.failed, "failed");
    addCount(tally.unreadable, "not read");
    if (tally.archivesPassedOver != 0) {
        line += "; ";
        appendCounted(line, tally.archivesPassedOver, "archive", "archives");
        line += " passed over (name them as PATH or give --archives)";
    }
    if (tally.interrupted) {
        line += "; interrupted";
    }
    return line.append(kLineEnd);
}

std::string progressLine(std::uint64_t models, std::uint64_t total, std::string_view path, std::size_t width,
                         std::size_t& previous)
{
    std::string text;
    // Should the count pass the total, the bar is dropped for the plain count; otherwise the
    // unsigned kBarWidth - filled would wrap round to a huge length.
    if (total > 0 && models <= total) {
        constexpr std::uint64_t kBarWidth = 20;
        // Multiplied before dividing, to keep the fraction: 50 of 200 gives 1000 / 200 = 5 marks
        // and 15 dots, where 50 / 200 alone would be 0.
        const std::uint64_t filled = models * kBarWidth / total;
        text += '[';
        text.append(static_cast<std::size_t>(filled), '#');
        text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
        text += "] ";
        appendNumber(text, models);
        text += '/';
        appendNumber(text, total);
    } else {
        appendCounted(text, models, "model", "models");
    }
    text += ": ";
    appendEscaped(text, path);
    // One column is left free: a full row would move some terminals' cursor to the next one.
    const std::size_t room = width > 1 ? width - 1 : 0;
    if (text.size() > room) {
        // The end of the path says most; its start is cut, marked by "...".
        const std::size_t head = text.find(": ") + 2;
        // The counts hold no colon, so the first ": " ends the head. With a width of 40 and the
        // head "7 models: ", room is 39 and keep is 39 - 10 - 3 = 26, which fills the row exactly.
        // When there is no room for more than the dots, the path is left out and the head itself
        // is cut to fit.
        const std::size_t keep = room > head + 3 ? room - head - 3 : 0;
        text = text.substr(0, std::min(head, room)) + (keep > 0 ? "..." + text.substr(text.size() - keep) : "");
    }
    std::string line = "\r" + text;
    // A shorter text would leave the end of the last one standing, so spaces cover it. `previous`
    // then takes the length without these spaces, as blank columns need no covering next time; the
    // caller must pass the same variable to each call.
    if (text.size() < previous) {
        line.append(previous - text.size(), ' ');
    }
    previous = text.size();
    return line;
}

// Overwrites the last line with spaces and returns the cursor to the first column. Setting
// `previous` to 0 keeps the next progress line from padding over what is already blank.
std::string progressClear(std::size_t& previous)
{
    std::string line = "\r" + std::string(previous, ' ') + "\r";
    previous = 0;
    return line;
}

} // namespace pathmend::batch
