// A plan: renames to be made, one skin per line, PATH<TAB>N<TAB>OLD<TAB>NEW, in exactly the form
// `rewrite --dry-run` and `check --plan` print them (appendChangeLine in batch_text.h): every
// field escaped as name_escape.h writes it, and the names shown as stored names are shown
// (code_pages.h). Reading a plan is the inverse of that printing, so a printed plan, edited or
// not, gives back the very bytes it was printed from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pathmend::batch {

struct PlanRename {
    std::uint32_t skin = 0; // counted from 1
    // The name the plan says the skin holds now, as a stored name is shown: the model is
    // rewritten only if the stored name still shows so.
    std::string oldName;
    std::string newName; // the bytes to store: at most 63, no NUL
};

struct PlanModel {
    std::string path; // as the plan writes it, unescaped: opened exactly so
    std::vector<PlanRename> renames; // by skin number, each skin once
    // The rename of that skin, or nullptr when the plan names no new name for it.
    const PlanRename* find(std::uint32_t skin) const;
};

struct Plan {
    std::vector<PlanModel> models; // in the order of each model's first line
    // The model of that path (byte for byte), or nullptr.
    const PlanModel* find(const std::string& path) const;

    std::unordered_map<std::string, std::size_t> byPath{}; // index into models
};

struct PlanReading {
    Plan plan;
    std::string problem;         // empty when the whole plan was read
    std::size_t problemLine = 0; // counted from 1
};

// How names pass between the plan's text and the bytes a model stores.
struct NameForms {
    // A stored name as the plan shows it.
    std::function<std::string(std::string_view stored)> shown;
    // Text as the stored name it stands for; nothing when no stored name can be that text.
    std::function<std::optional<std::string>(std::string_view text)> stored;
};

// The program's own forms: code_pages.h, which converts nothing except on Windows, where names
// are stored in the ANSI code page and shown in UTF-8.
const NameForms& storedNameForms();

// The bytes a plan's name (unescaped) stands for: its conversion into a stored name that is shown
// exactly as that text, or else the text's own bytes when they are shown as themselves (a name
// the code page has no reading of is shown as its bytes). Nothing when neither holds: the text
// is no name the printing gives.
std::optional<std::string> storedFromPlanText(std::string_view text, const NameForms& forms);

// Reads a whole plan. Lines end in LF; a CR before it is left out, a last line needs no line end,
// empty lines are passed over: the printing writes no CR and no empty line, so none of that can
// change what a printed line says. (A byte-order mark is not passed over: a path may start with
// U+FEFF.) A line that cannot be
// read stops the reading: its number and the problem, and no plan. A skin named twice for the
// same path is read once when the two lines say the same, and is a problem otherwise.
PlanReading parsePlan(std::string_view text, const NameForms& forms = storedNameForms());

// A plan file's whole bytes, as an editor saved them: a UTF-8 byte-order mark at the start
// (Notepad's "UTF-8 with BOM", PowerShell's UTF-8) is passed over, and text that opens with a
// UTF-16 one (Notepad's "Unicode", Windows PowerShell's ">") is refused at line 1, since no line
// of it could be read as the names it shows. The rest is parsePlan's.
PlanReading parsePlanFile(std::string_view bytes, const NameForms& forms = storedNameForms());

} // namespace pathmend::batch
