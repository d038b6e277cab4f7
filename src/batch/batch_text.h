// Everything pathmend-batch writes, as text built from values: the result lines of each command
// (tab-separated or JSON Lines), the error lines, the summary and the progress line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/skin_check.h"
#include "console/console.h"

namespace pathmend::batch {

// Every line pathmend-batch writes ends with a line feed alone, on every platform and stream, so
// that tools reading its output line by line get no stray carriage return.
inline constexpr std::string_view kLineEnd = "\n";

// PATH<TAB>N<TAB>NAME, escaped (name_escape.h), with its line end.
void appendListLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view name);
// The list line, then <TAB>STATUS<TAB>FOUND (FOUND empty when nothing was found), and for the
// status `prefix` <TAB>PREFIX, the leading part of the name to strip.
void appendCheckLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view name,
                     const CheckResult& result);
// PATH<TAB>N<TAB>OLD<TAB>NEW.
void appendChangeLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view oldName,
                      std::string_view newName);

// One JSON object on one line, shaped for jq:
// {"path":P,"skins":[{"number":1,"name":N}, ...]}, and for check each skin also with "status" and
// "found" (the file found, or null). Every text is a JSON string: its bytes as UTF-8, each byte
// of no well-formed character as U+FFFD; where that is not exactly the bytes, a "bytes" (for a
// path "path_bytes", for the file found "found_bytes") beside it holds them in hex. The skins go
// into `out` as they are added, so the caller may send what `out` holds on its way and clear it.
class JsonModel {
public:
    JsonModel(std::string& out, std::string_view path);
    // `name` as shown; `stored`, where it differs, the bytes the model holds (a name read in
    // another character set), which then go beside it so that the object stays exact.
    void addName(std::uint32_t number, std::string_view name) { addName(number, name, name); }
    void addName(std::uint32_t number, std::string_view name, std::string_view stored);
    void addCheck(std::uint32_t number, std::string_view name, const CheckResult& result)
    {
        addCheck(number, name, name, result);
    }
    void addCheck(std::uint32_t number, std::string_view name, std::string_view stored, const CheckResult& result);
    // Ends the object and its line.
    void finish();

private:
    void startSkin(std::uint32_t number, std::string_view name, std::string_view stored);

    std::string& out_;
    bool first_ = true;
};

// {"path":..,"error":..} for a model that was refused, with its line end.
void appendJsonError(std::string& out, std::string_view path, std::string_view error);

// Of `known`, the word nearest to `word` (fewest single-byte insertions, deletions, changes or
// swaps of two neighbours, ASCII case aside), when it is near enough to be what was meant (at
// most 2 edits, and fewer than the word is long); empty otherwise.
std::string_view nearestWord(std::string_view word, std::span<const std::string_view> known);

// "ERROR: PATH: reason", with its line end.
std::string errorLine(std::string_view path, std::string_view reason);

enum class Command { list, check, rewrite, undo };

// What a run has done so far.
// A run spread over threads sums its workers' tallies with BatchJob::addTally: a new count goes
// there too.
struct Tally {
    std::uint64_t models = 0;        // models looked at (refused ones included)
    std::uint64_t names = 0;         // names listed or checked; names changed by a rewrite
    std::uint64_t changedModels = 0; // models rewritten (or that would be, on a dry run)
    std::uint64_t refused = 0;       // models turned away, or whose new names could not be had
    std::uint64_t failed = 0;        // write-backs that did not end well
    std::uint64_t unreadable = 0;    // paths that could not be walked
    std::uint64_t archivesPassedOver = 0; // rewrite: archives met in a walk and not entered
    std::uint64_t byStatus[kStatusCount] = {}; // check: names by SkinStatus
    std::vector<std::uint64_t> byRule{}; // rewrite: names each rule changed, in the rules' order
    // rewrite: the same in every model read, whether or not it could be rewritten; a rule that
    // changed none there is worth a warning
    std::vector<std::uint64_t> matchedByRule{};
    bool interrupted = false;
    bool notDurable = false; // the sync after the rewrite failed: the models may not be on the storage
    OutputFailure output{}; // how the writes of results went

    // A reader of the results that has gone is no fault of the run; a write that failed is.
    bool allWell(Command command) const;
};

// The closing line, e.g. "rewrote 198 of 200 models, 396 names (--slashes 396, --lower 12); 2 refused",
// with its line end: for a rewrite, how many names each rule changed, the rules named by
// `ruleLabels` in their order.
std::string summaryLine(Command command, bool dryRun, const Tally& tally,
                        const std::vector<std::string>& ruleLabels = {});

// "warning: text", with its line end.
std::string warningLine(std::string_view text);

// The progress line for a terminal `width` columns wide: a bar and "models so far/total" when
// the total is known (not 0), else the count alone, then the model at hand, cut to fit; padded to
// `previous` columns to cover the last one. It starts with a carriage return and has no line end.
std::string progressLine(std::uint64_t models, std::uint64_t total, std::string_view path, std::size_t width,
                         std::size_t& previous);
// What clears the progress line again.
std::string progressClear(std::size_t& previous);

} // namespace pathmend::batch
