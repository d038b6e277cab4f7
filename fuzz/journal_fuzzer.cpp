// The undo journal reader over arbitrary bytes: the input is the journal's text.
//
// A journal that reads: every record's path is non-empty, its old and new tables are as long as
// each other, not empty and inside the file; each record written again as a rewrite writes it is
// one line that reads back to the same record, and the records written again read as the same
// journal. A journal that does not read keeps no record and names a line that is there, ended by
// its line feed, which gives the same problem when read on its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/journal.h"
#include "fuzz_support.h"

namespace {

using pathmend::batch::JournalReading;
using pathmend::batch::JournalRecord;
using pathmend::fuzz::check;

bool sameRecord(const JournalRecord& a, const JournalRecord& b)
{
    return a.path == b.path && a.device == b.device && a.fileNumber == b.fileNumber && a.size == b.size
        && a.offset == b.offset && a.oldTable == b.oldTable && a.newTable == b.newTable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size); // NOLINT
    const JournalReading reading = pathmend::batch::parseJournal(text);
    if (!reading.problem.empty()) {
        check(reading.records.empty(), "records kept although a line could not be read");
        check(reading.problemLine >= 1, "no line named for the problem");
        std::size_t start = 0;
        for (std::size_t line = 1; line < reading.problemLine; ++line) {
            start = text.find('\n', start);
            check(start != std::string_view::npos, "the line named is not in the text");
            ++start;
        }
        const std::size_t end = text.find('\n', start);
        check(end != std::string_view::npos, "the line named is the last one, cut short, which is left out");
        std::string problem;
        check(!pathmend::batch::parseJournalLine(text.substr(start, end - start), problem),
              "the line named reads on its own");
        check(problem == reading.problem, "the line named gives another problem on its own");
        return 0;
    }
    check(reading.problemLine == 0, "a line named although the journal was read");
    std::string written;
    for (const JournalRecord& record : reading.records) {
        check(!record.path.empty(), "a record without a path");
        check(!record.oldTable.empty() && record.oldTable.size() == record.newTable.size(),
              "a record whose tables are empty or of two sizes");
        check(record.offset <= record.size && record.oldTable.size() <= record.size - record.offset,
              "a record whose table is not inside its file");
        const std::string line = pathmend::batch::journalLine(record);
        check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
              "a record written is not one line");
        std::string problem;
        const auto back = pathmend::batch::parseJournalLine(std::string_view(line).substr(0, line.size() - 1), problem);
        check(back.has_value(), "a record written again does not read");
        check(sameRecord(*back, record), "a record written again reads as another record");
        written += line;
    }
    const JournalReading again = pathmend::batch::parseJournal(written);
    check(again.problem.empty() && again.records.size() == reading.records.size(),
          "the records written again do not read as the same journal");
    return 0;
}
