// The plan reader over arbitrary bytes.
//
// Input layout: byte 0 picks how names are shown (an even byte: as this platform shows them; an
// odd one: in the tests' code page, where names are converted as on Windows), the rest is the
// plan's text.
//
// A plan that reads: every path is non-empty, every skin number 1 or more and named once per
// model, in order; every new name at most 63 bytes with no NUL; and printing it again as
// --dry-run prints its lines reads back to the same plan, and prints the same text again. A plan
// that does not read names a line that is there, keeps no plan, and every line before that one
// reads on its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/batch_text.h"
#include "batch/name_rules.h"
#include "batch/plan.h"
#include "code_page_forms.h"
#include "fuzz_support.h"

namespace {

using pathmend::batch::NameForms;
using pathmend::batch::Plan;
using pathmend::batch::PlanModel;
using pathmend::batch::PlanReading;
using pathmend::batch::PlanRename;
using pathmend::fuzz::check;

std::string printed(const Plan& plan, const NameForms& forms)
{
    std::string text;
    for (const PlanModel& model : plan.models) {
        for (const PlanRename& rename : model.renames) {
            pathmend::batch::appendChangeLine(text, model.path, rename.skin, rename.oldName,
                                              forms.shown(rename.newName));
        }
    }
    return text;
}

bool samePlan(const Plan& a, const Plan& b)
{
    if (a.models.size() != b.models.size()) {
        return false;
    }
    for (std::size_t m = 0; m < a.models.size(); ++m) {
        const PlanModel& x = a.models[m];
        const PlanModel& y = b.models[m];
        if (x.path != y.path || x.renames.size() != y.renames.size()) {
            return false;
        }
        for (std::size_t r = 0; r < x.renames.size(); ++r) {
            if (x.renames[r].skin != y.renames[r].skin || x.renames[r].oldName != y.renames[r].oldName
                || x.renames[r].newName != y.renames[r].newName) {
                return false;
            }
        }
    }
    return true;
}

void checkShape(const Plan& plan)
{
    check(plan.byPath.size() == plan.models.size(), "a model is not found by its path once");
    for (const PlanModel& model : plan.models) {
        check(!model.path.empty(), "a model without a path");
        check(plan.find(model.path) == &model, "a model is not found by its path");
        check(!model.renames.empty(), "a model without a rename");
        std::uint32_t last = 0;
        for (const PlanRename& rename : model.renames) {
            check(rename.skin > last, "the renames are not in order of skin, each skin once");
            last = rename.skin;
            check(model.find(rename.skin) == &rename, "a rename is not found by its skin");
            check(rename.newName.size() <= pathmend::batch::kLongestName, "a new name longer than 63 bytes");
            check(rename.newName.find('\0') == std::string::npos, "a new name with a NUL byte");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return -1;
    }
    const NameForms& forms
        = (data[0] & 1U) != 0 ? pathmend::testing::latinForms() : pathmend::batch::storedNameForms();
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1); // NOLINT

    const PlanReading reading = pathmend::batch::parsePlan(text, forms);
    if (!reading.problem.empty()) {
        check(reading.plan.models.empty(), "a plan kept although a line could not be read");
        // The lines before the one named read on their own.
        std::size_t start = 0;
        for (std::size_t line = 1; line < reading.problemLine; ++line) {
            start = text.find('\n', start);
            check(start != std::string_view::npos, "the line named is not in the text");
            ++start;
        }
        check(start < text.size(), "the line named is not in the text");
        const PlanReading before = pathmend::batch::parsePlan(text.substr(0, start), forms);
        check(before.problem.empty(), "a line before the one named does not read");
        return 0;
    }
    check(reading.problemLine == 0, "a line named although the plan was read");
    checkShape(reading.plan);
    const std::string again = printed(reading.plan, forms);
    const PlanReading back = pathmend::batch::parsePlan(again, forms);
    check(back.problem.empty(), "the plan printed again does not read");
    check(samePlan(back.plan, reading.plan), "the plan printed again reads as another plan");
    check(printed(back.plan, forms) == again, "the plan printed twice gives two texts");
    return 0;
}
