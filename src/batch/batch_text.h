// Everything pathmend-batch writes, as text built from values: the result lines of each command
// (tab-separated or JSON Lines), the error lines, the summary and the progress line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "batch/skin_check.h"

namespace pathmend::batch {

// Every line pathmend-batch writes ends with a line feed alone, on every platform and stream, so
// that tools reading its output line by line get no stray carriage return.
inline constexpr std::string_view kLineEnd = "\n";

// PATH<TAB>N<TAB>NAME, escaped (name_escape.h), with its line end.
void appendListLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view name);
// The list line, then <TAB>STATUS<TAB>FOUND (FOUND empty when nothing was found).
void appendCheckLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view name,
                     const CheckResult& result);
// PATH<TAB>N<TAB>OLD<TAB>NEW.
void appendChangeLine(std::string& out, std::string_view path, std::uint32_t skin, std::string_view oldName,
                      std::string_view newName);

// One JSON object on one line: {"path":..,"skins":N,"names":[..]}, for check with "status" and
// "found" arrays after "names". The names go into `out` as they are added, so the caller may send
// what `out` holds on its way and clear it in between; only the check's two short arrays are kept
// until finish(). A text that is well-formed UTF-8 is a JSON string; any other is
// {"bytes":"<hex>"}.
class JsonModel {
public:
    // `withChecks` for check's object, whose two arrays are there even for a model with no skins.
    JsonModel(std::string& out, std::string_view path, std::uint32_t skinCount, bool withChecks = false);
    void addName(std::string_view name);
    void addCheck(std::string_view name, const CheckResult& result);
    // Ends the object and its line.
    void finish();

private:
    std::string& out_;
    bool first_ = true;
    bool withChecks_;
    std::string status_;
    std::string found_;
};

// {"path":..,"error":..} for a model that was refused, with its line end.
void appendJsonError(std::string& out, std::string_view path, std::string_view error);

// "ERROR: PATH: reason", with its line end.
std::string errorLine(std::string_view path, std::string_view reason);

enum class Command { list, check, rewrite };

// What a run has done so far.
struct Tally {
    std::uint64_t models = 0;        // models looked at (refused ones included)
    std::uint64_t names = 0;         // names listed or checked; names changed by a rewrite
    std::uint64_t changedModels = 0; // models rewritten (or that would be, on a dry run)
    std::uint64_t refused = 0;       // models turned away, or whose new names could not be had
    std::uint64_t failed = 0;        // write-backs that did not end well
    std::uint64_t unreadable = 0;    // paths that could not be walked
    std::uint64_t byStatus[6] = {};  // check: names by SkinStatus
    bool interrupted = false;

    bool allWell(Command command) const;
};

// The closing line, e.g. "rewrote 198 of 200 models, 396 names; 2 refused", with its line end.
std::string summaryLine(Command command, bool dryRun, const Tally& tally);

// The progress line for a terminal `width` columns wide: a bar and "models so far/total" when
// the total is known (not 0), else the count alone, then the model at hand, cut to fit; padded to
// `previous` columns to cover the last one. It starts with a carriage return and has no line end.
std::string progressLine(std::uint64_t models, std::uint64_t total, std::string_view path, std::size_t width,
                         std::size_t& previous);
// What clears the progress line again.
std::string progressClear(std::size_t& previous);

} // namespace pathmend::batch
