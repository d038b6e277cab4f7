// The undo journal's lines: every byte of a path and a table read back as written, lines that
// are no record refused with the reason, a last line cut short left out, and which tables an
// undo may put back.
#include "batch/journal.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "batch/name_escape.h"

namespace pathmend::batch {
namespace {

// The values sit at the edges of what a journal line must carry. The file number is 2^64 - 1,
// which a signed integer or a double would not hold. Both tables are 64 bytes (9 + 55 and 7 + 57),
// one skin name long. The explicit lengths matter: the old table has a NUL at index 7 and 0xFF at
// index 8, and without the 9 the string would end at that NUL. The table covers bytes 68 to 131,
// inside the 1000 bytes of the file.
JournalRecord sample(std::string path)
{
    JournalRecord record;
    record.path = std::move(path);
    record.device = 2049;
    record.fileNumber = 18446744073709551615U;
    record.size = 1000;
    record.offset = 68;
    record.oldTable = std::string("a\\b.pcx\0\xff", 9) + std::string(55, '\0');
    record.newTable = std::string("a/b.png", 7) + std::string(57, '\0');
    return record;
}

// The second path holds a byte that is no UTF-8, a control character and a line end, so it reads
// back only if the writer escapes what JSON text cannot hold.
TEST(Journal, RecordsReadBackByteForByte)
{
    for (const std::string& path : {std::string("tree/m\xc3\xa9.md2"), std::string("tree/\xff\x01\n.md2")}) {
        const JournalRecord record = sample(path);
        const std::string line = journalLine(record);
        ASSERT_EQ(line.back(), '\n');
        // The one line end is the last byte: a raw one from the path would split the record in two
        // when the journal is read by lines.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        std::string problem;
        // The parser gets the line without its line end, as a view into `line`, which must
        // therefore outlive the call.
        const auto back = parseJournalLine(std::string_view(line).substr(0, line.size() - 1), problem);
        ASSERT_TRUE(back) << problem;
        EXPECT_EQ(back->path, record.path);
        EXPECT_EQ(back->device, record.device);
        EXPECT_EQ(back->fileNumber, record.fileNumber);
        EXPECT_EQ(back->size, record.size);
        EXPECT_EQ(back->offset, record.offset);
        EXPECT_EQ(back->oldTable, record.oldTable);
        EXPECT_EQ(back->newTable, record.newTable);
    }
    // Pins the spelling itself, which a round trip cannot: the order of the keys, no spaces, and
    // the inode in full digits rather than as -1 or 1.8e19.
    EXPECT_NE(journalLine(sample("x")).find(R"({"path":"x","device":2049,"inode":18446744073709551615,"size":1000,)"),
              std::string::npos);
}

// The expected text comes from an ordered_json, which keeps the keys in the order they are given;
// the plain json type would sort them by name and the lines would differ.
TEST(Journal, LinesAreWrittenAsTheJsonLibraryWritesTheSameObject)
{
    // Plain paths, paths that need escapes, and one that is no UTF-8.
    for (const std::string& path : {std::string("tree/d0/m.md2"), std::string("a \"q\" \\b\t\x01\x7f\xc3\xa9.md2"),
                                    std::string("tree/\xff.md2")}) {
        const JournalRecord record = sample(path);
        nlohmann::ordered_json pathValue = path;
        // dump() throws on a string that is not valid UTF-8, so such a path stands in the journal
        // as an object with its bytes in hex.
        if (path.find('\xff') != std::string::npos) {
            pathValue = nlohmann::ordered_json{{"bytes", hexBytes(path)}};
        }
        const nlohmann::ordered_json object = {
            {"path", pathValue},           {"device", record.device}, {"inode", record.fileNumber},
            {"size", record.size},         {"offset", record.offset}, {"old", hexBytes(record.oldTable)},
            {"new", hexBytes(record.newTable)},
        };
        EXPECT_EQ(journalLine(record), object.dump() + "\n") << path;
    }
}

TEST(Journal, LinesThatAreNoRecordAreRefusedWithTheReason)
{
    const std::string good = journalLine(sample("m.md2"));
    // Spoils one place of a good line, its line end removed, so that each case has a single reason
    // to be refused. `from` must occur in the line: otherwise find() gives npos and replace()
    // throws.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string line = good.substr(0, good.size() - 1);
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    const std::string hex64(128, '0');
    // The old table starts with "a", 0x61, so its hex starts with 61. An extra 0 makes 129 digits,
    // an odd number; 6G is no hex; 6161 adds a byte, 65 against the new table's 64. With a size of
    // 100 the table, which ends at 68 + 64 = 132, runs past the file.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {with(R"("path":"m.md2")", R"("path":"")"), "no readable \"path\""},
        {with(R"("path":"m.md2")", R"("path":{"bytes":"6"})"), "no readable \"path\""},
        {with(R"("device":2049)", R"("device":-1)"), "\"device\", \"inode\", \"size\" and \"offset\" must be whole numbers"},
        {with(R"("size":1000)", R"("size":"1000")"), "\"device\", \"inode\", \"size\" and \"offset\" must be whole numbers"},
        {with(R"("old":")", R"("old":"0)"), "\"old\" and \"new\" must be tables of the same size in lower-case hex"},
        {with(R"("old":"61)", R"("old":"6G)"), "\"old\" and \"new\" must be tables of the same size in lower-case hex"},
        {with(R"("old":"61)", R"("old":"6161)"), "\"old\" and \"new\" must be tables of the same size in lower-case hex"},
        {with(R"("size":1000)", R"("size":100)"), "the table does not lie inside the file"},
    };
    for (const auto& [line, reason] : cases) {
        std::string problem;
        EXPECT_FALSE(parseJournalLine(line, problem)) << line;
        EXPECT_EQ(problem, reason) << line;
    }
}

TEST(Journal, AWholeJournalSkipsEmptyLinesAndALastLineCutShort)
{
    const std::string a = journalLine(sample("a.md2"));
    const std::string b = journalLine(sample("b.md2"));
    // The 40 bytes end after the first two digits of the inode, with no line end behind them, as
    // when a run dies in the middle of an append.
    JournalReading reading = parseJournal(a + "\n" + b + b.substr(0, 40));
    ASSERT_EQ(reading.problem, "");
    ASSERT_EQ(reading.records.size(), 2U);
    EXPECT_EQ(reading.records[1].path, "b.md2");

    // A spoilt line in the middle is no torn end: the reading fails as a whole, and even the good
    // record before it is not handed out. Lines count from 1.
    reading = parseJournal(a + "{}\n" + b);
    EXPECT_EQ(reading.problemLine, 2U);
    EXPECT_EQ(reading.problem, "no readable \"path\"");
    EXPECT_TRUE(reading.records.empty());
}

TEST(Journal, UndoPutsBackOnlyATableOfOldAndNewBytes)
{
    const JournalRecord record = sample("m.md2");
    // The span only views the text. The temporary from substr(1) below lives to the end of its
    // full expression, which is long enough for the call.
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()); // NOLINT
    };
    // Torn at a byte boundary: the new bytes up to it, the old ones after.
    const std::string torn = record.newTable.substr(0, 3) + record.oldTable.substr(3);
    // Both tables hold 0 at index 10, so a "z" there can come from neither and must be someone
    // else's change, though the other 63 bytes are old.
    std::string other = record.oldTable;
    other[10] = 'z';
    EXPECT_EQ(undoStateOf(record, bytes(record.newTable)), UndoState::restore);
    EXPECT_EQ(undoStateOf(record, bytes(torn)), UndoState::restore);
    EXPECT_EQ(undoStateOf(record, bytes(record.oldTable)), UndoState::alreadyOld);
    EXPECT_EQ(undoStateOf(record, bytes(other)), UndoState::changed);
    EXPECT_EQ(undoStateOf(record, bytes(record.oldTable.substr(1))), UndoState::changed);
}

} // namespace
} // namespace pathmend::batch
