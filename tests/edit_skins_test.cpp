// The renaming job against an in-memory model file, scripted answers and a console that keeps
// every byte: the report, each refusal, the listing and warning, a file changed behind the job's
// back, and failed write-backs.
#include "md2/edit_skins.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "answers/answer_field.h"
#include "fake_console.h"
#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend {
namespace {

using testing::FakeConsole;
using testing::MemoryModelFile;
using testing::Model;

// Answers given one after the other; past the last, the answers have run out.
class ScriptedAnswers final : public AnswerInput {
public:
    explicit ScriptedAnswers(std::vector<std::string> answers) : answers_(std::move(answers)) {}

    // Gives answers the way the job expects them, stored straight into the skin's fixed 64-byte
    // field. A longer answer is cut there, which is what the warning cases rely on.
    FieldRead inputField(std::string_view prompt, SkinName element) override
    {
        // Recorded before the check for a last answer, so the question that finds no answer counts
        // as well: with one answer for three skins, two prompts are kept.
        prompts.emplace_back(prompt);
        if (next_ == answers_.size()) {
            // The field is given an empty name even when there is no answer, so it never keeps the
            // old one; the job has to go by the returned value to tell this from an empty answer.
            storeFixedField(element, {});
            return FieldRead::inputEnded;
        }
        storeFixedField(element, answers_[next_++]);
        return FieldRead::answer;
    }

    std::vector<std::string> prompts;

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

// Joins the expected lines, ending each with CR LF, the line end the job writes to the console on
// every platform.
std::string lines(std::initializer_list<std::string_view> texts)
{
    std::string out;
    for (const std::string_view text : texts) {
        out.append(text).append("\r\n");
    }
    return out;
}

struct JobRun {
    int status;
    std::string output;
};

// Runs one job on a fresh console. With detailOn the report lines are part of the output; without
// it only listings, warnings and errors are, so those tests can leave kReport out. The file and
// answers are the caller's, to be examined afterwards.
JobRun runJob(MemoryModelFile& file, ScriptedAnswers& answers, bool detailOn = false)
{
    FakeConsole console;
    LineWriters writers(console, detailOn);
    // The messages show the name as the walk lower-cased it; the file opened is the entry found.
    const int status = editSkins(file, "model.md2", "Model.MD2", writers, answers);
    return {status, console.written};
}

// What the detailed report says of an unchanged Model. Cases that alter a reported field, such as
// the skin count, must spell out their own lines instead.
const std::string kReport = lines({"  Opening model.md2", "  SKIN: 256x256x8", "  TOTAL OF SKINS: 2", "  MODEL INFOS:",
                                   "  Verticles: 4", "  TextCoords: 3", "  Triangles: 1", "  GLCommands: 11", "  Frames: 2"});

TEST(EditSkins, RefusedFilesAreClosedUnwrittenAfterTheReportSoFar)
{
    // The bytes are made by a function so that each row builds its own model. A sizeOnDisk, where
    // given, replaces the real length as the file's size, and a stateFailure makes reading that
    // size fail.
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        std::string output;
        std::optional<std::uint64_t> sizeOnDisk = std::nullopt;
        std::string stateFailure = {};
    };
    // The change is captured by copy: the argument is a temporary that is gone by the time the
    // row's function is called, and a reference to it would dangle.
    const auto with = [](const std::function<void(Model&)>& change) {
        return [change] {
            Model model;
            change(model);
            return model.bytes();
        };
    };
    const auto cut = [](std::size_t length) {
        return [length] { return Model().bytes().substr(0, length); };
    };
    const std::string opening = lines({"  Opening model.md2"});
    // The unchanged model has a 68-byte header, a table of 2 * 64 = 128 bytes and 368 bytes in
    // all. So offset 67 touches the header by one byte, and 330 gives a table that ends at 458,
    // both inside the model data and past the end. The rows also fix the order of the checks, as
    // each expects just one error.
    const Case cases[] = {
        {"wrong magic", with([](Model& m) { m.magic = "IDP3"; }), opening + lines({"Format is not IDP2"})},
        {"lower-case magic", with([](Model& m) { m.magic = "idp2"; }), opening + lines({"Format is not IDP2"})},
        {"empty file", cut(0), opening + lines({"Format is not IDP2"})},
        {"cut inside the magic", cut(3), opening + lines({"Format is not IDP2"})},
        {"no skins", with([](Model& m) { m.fields[Model::skinCount] = 0; }),
         opening + lines({"  SKIN: 256x256x8", "  TOTAL OF SKINS: 0", "There's no skins bound to this model"})},
        // Cut after the skin count: the later fields read as zero, so the table lies at 0.
        {"cut after the skin count", cut(24),
         opening + lines({"  SKIN: 256x256x8", "  TOTAL OF SKINS: 2", "  MODEL INFOS:", "  Verticles: 0", "  TextCoords: 0",
                          "  Triangles: 0", "  GLCommands: 0", "  Frames: 0", "ERROR: Skin table overlaps the header"})},
        {"over the header", with([](Model& m) { m.fields[Model::skinOffset] = 67; }),
         kReport + lines({"ERROR: Skin table overlaps the header"})},
        {"out of reach", with([](Model& m) { m.fields[Model::skinOffset] = 0x7FFFFFFF; }),
         kReport + lines({"ERROR: Skin table is out of reach"})},
        {"over the texture coordinates", with([](Model& m) { m.fields[Model::skinOffset] = 100; }),
         kReport + lines({"ERROR: Skin table overlaps the model data"})},
        // It also runs past the end of the file: the overlap is told first.
        {"over the GL commands", with([](Model& m) { m.fields[Model::skinOffset] = 330; }),
         kReport + lines({"ERROR: Skin table overlaps the model data"})},
        {"wholly past the end", with([](Model& m) { m.fields[Model::skinOffset] = 400; }),
         kReport + lines({"ERROR: Skin table lies past the end of the file"})},
        {"starting at the end", with([](Model& m) { m.fields[Model::skinOffset] = 368; }),
         kReport + lines({"ERROR: Skin table lies past the end of the file"})},
        {"partly past the end",
         with([](Model& m) {
             m.fields[Model::skinOffset] = 368;
             // One byte short: the table needs 368 + 128 = 496 bytes and the file has 495, so the
             // first name is whole and only the last byte of the second is missing.
             m.length = 368 + 64 + 63;
         }),
         kReport + lines({"ERROR: Skin table lies past the end of the file"})},
        // A 68-byte file with empty sections that claims 10^8 skins: refused before anything is
        // asked or held.
        {"68 bytes claiming 10^8 skins",
         with([](Model& m) {
             // Every section is empty and every offset is 68, so neither the header check nor the
             // overlap check can refuse it. Only the size is left to do so: the table would need
             // 6,400,000,000 bytes after the header.
             m.fields = {8, 256, 256, 52, 100000000, 0, 0, 0, 0, 0, 68, 68, 68, 68, 68, 68};
             m.names.clear();
             m.length = 68;
         }),
         lines({"  Opening model.md2", "  SKIN: 256x256x8", "  TOTAL OF SKINS: 100000000", "  MODEL INFOS:",
                "  Verticles: 0", "  TextCoords: 0", "  Triangles: 0", "  GLCommands: 0", "  Frames: 0",
                "ERROR: Skin table lies past the end of the file"})},
        // A sparse file large enough for the table; the allocation comes after every other check.
        {"more skins than memory can hold",
         with([](Model& m) {
             // 2,147,483,648 names of 64 bytes make 137,438,953,472 bytes. The size given for this
             // row covers them exactly, so the end-of-file check passes and the allocation is the
             // step that fails.
             m.fields[Model::skinCount] = 0x80000000;
             m.fields[Model::skinOffset] = 368;
         }),
         lines({"  Opening model.md2", "  SKIN: 256x256x8", "  TOTAL OF SKINS: 2147483648", "  MODEL INFOS:",
                "  Verticles: 4", "  TextCoords: 3", "  Triangles: 1", "  GLCommands: 11", "  Frames: 2",
                "ERROR: Not enough memory for 2147483648 skins"}),
         368 + 64 * 0x80000000ULL},
        // The file opened but its size could not be read: the system's reason, not a guess.
        {"size unknown", with([](Model& /*m*/) {}),
         kReport + lines({"ERROR: Could not read the size of model.md2: Input/output error"}), std::nullopt,
         "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept apart from the file's own copy, so that the comparison after the run shows any byte
        // the job changed.
        const std::string original = c.bytes();
        MemoryModelFile file(original);
        file.sizeOnDisk = c.sizeOnDisk;
        file.failingState = c.stateFailure;
        ScriptedAnswers answers({"never asked"});
        const JobRun run = runJob(file, answers, true);
        // A refused model still ends with kJobDone. The failure status is kept for runs that got
        // as far as the skins and could not write their names.
        EXPECT_EQ(run.status, kJobDone);
        EXPECT_EQ(run.output, c.output);
        EXPECT_TRUE(answers.prompts.empty());
        EXPECT_EQ(file.writeCalls, 0);
        EXPECT_EQ(file.bytes, original);
        // Closed exactly once on every way out; a second close or a forgotten one would show here.
        EXPECT_EQ(file.closeCalls, 1);
        EXPECT_FALSE(file.isOpen);
    }
}

TEST(EditSkins, AModelReadAsItsOwnAnswersIsRefusedBeforeAnyQuestion)
{
    const std::string original = Model().bytes();
    MemoryModelFile file(original);
    // Marks the model as also being the standard input. Answers would then be taken from the
    // model's own bytes, so the job must stop after the report, before the first prompt.
    file.readFromStandardInput = true;
    ScriptedAnswers answers({"never asked", "never asked"});
    const JobRun run = runJob(file, answers, true);
    EXPECT_EQ(run.status, kJobDone);
    EXPECT_EQ(run.output, kReport + lines({"ERROR: The answers would be read from the model file itself"}));
    EXPECT_TRUE(answers.prompts.empty());
    EXPECT_EQ(file.writeCalls, 0);
    EXPECT_EQ(file.bytes, original);
    EXPECT_EQ(file.closeCalls, 1);
    EXPECT_FALSE(file.isOpen);
}

TEST(EditSkins, AnswersThatRunOutLeaveTheFileUnwrittenAndTheRestListed)
{
    // The prompts expected are one more than the answers given, since the question that goes
    // unanswered was still asked.
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::size_t prompts;
        std::string ending;
    };
    const Case cases[] = {
        {"none at all", {}, 1, "ERROR: The answers ran out at skin 1 of 3; the new names were not written"},
        {"one of three", {"one.pcx"}, 2, "ERROR: The answers ran out at skin 2 of 3; the new names were not written"},
        {"two of three, the second long", {"one.pcx", std::string(70, 'L')}, 3,
         "ERROR: The answers ran out at skin 3 of 3; the new names were not written"},
    };
    Model model;
    model.fields[Model::skinCount] = 3;
    // The table is placed after the 368 bytes of model data, where three entries fit without
    // overlapping anything; the 192 zero bytes added below are three empty names.
    model.fields[Model::skinOffset] = 368;
    model.names.clear();
    const std::string original = model.bytes() + std::string(64 * 3, '\0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryModelFile file(original);
        ScriptedAnswers answers(c.answers);
        const JobRun run = runJob(file, answers);
        // Unlike a refusal, this is a failure status: questions were asked and the answers given
        // are lost.
        EXPECT_EQ(run.status, kWriteBackFailed);
        std::string expected;
        // All three skins are listed even when the first question already went unanswered, so the
        // user still sees every stored name.
        for (int i = 1; i <= 3; ++i) {
            expected += lines({"Skin[" + std::to_string(i) + "] basedir relative filename:", "  "});
            // Only the last row has a 70-byte second answer. Its warning comes right after that
            // skin's listing, before the third skin is listed.
            if (i == 2 && c.answers.size() == 2) {
                expected += lines({"WARNING: New name stored as 64 bytes with no terminator"});
            }
        }
        EXPECT_EQ(run.output, expected + lines({c.ending}));
        EXPECT_EQ(answers.prompts.size(), c.prompts) << "nothing is asked after the first missing answer";
        EXPECT_EQ(file.writeCalls, 0);
        // Without a complete set of names there is nothing to write, so the job does not even look
        // whether the file changed.
        EXPECT_EQ(file.changeChecks, 0);
        EXPECT_EQ(file.bytes, original);
        EXPECT_EQ(file.closeCalls, 1);
        EXPECT_FALSE(file.isOpen);
    }
}

TEST(EditSkins, AModelThatCannotBeOpenedOrReadIsSaidSoAndNeverWritten)
{
    // Its missing bytes are not its content: not "Format is not IDP2", not empty names written back.
    MemoryModelFile gone(Model().bytes());
    gone.openFails = true;
    ScriptedAnswers none({});
    const JobRun unopened = runJob(gone, none, true);
    EXPECT_EQ(unopened.status, kJobDone);
    EXPECT_EQ(unopened.output, lines({"  Opening model.md2", "ERROR: Could not read model.md2: No such file or directory"}));
    // The file is opened by the entry found on disk, while the messages use the other spelling; on
    // a file system that minds letter case, swapping them would open the wrong file or none.
    EXPECT_EQ(gone.openedPath, "Model.MD2");
    EXPECT_EQ(gone.writeCalls, 0);

    // The second stored name fails to read, after the first was answered.
    MemoryModelFile bad(Model().bytes());
    // Byte 132 is where the second name starts: 68 for the header and 64 for the first name. The
    // header and the first name therefore read well and the job is already in its dialogue when
    // the error comes.
    bad.readErrorFrom = 68 + 64;
    ScriptedAnswers answers({"new/a.pcx", "new/b.pcx"});
    const JobRun cut = runJob(bad, answers);
    // The failure status here, against kJobDone for the file that did not open: the dialogue had
    // begun, so a name already answered is not written.
    EXPECT_EQ(cut.status, kWriteBackFailed);
    EXPECT_TRUE(cut.output.ends_with(lines({"ERROR: Could not read model.md2: Input/output error"}))) << cut.output;
    EXPECT_EQ(cut.output.find("Skin[2]"), std::string::npos) << "no listing made of the zeros a failed read left";
    EXPECT_EQ(bad.writeCalls, 0);
    EXPECT_EQ(bad.bytes, Model().bytes());
    EXPECT_FALSE(bad.isOpen);
}

TEST(EditSkins, ListsEachStoredNameAsksAndWritesOnlyTheTable)
{
    Model model;
    // A name that fills all 64 bytes has no zero to end it. The listing must stop at the field's
    // width, or it would run on into the bytes that follow.
    model.names = {"models/a/skin.pcx", std::string(64, 'n')}; // the second has no terminator
    const std::string original = model.bytes();
    MemoryModelFile file(original);
    const std::string longName(70, 'L');
    ScriptedAnswers answers({"textures/new.png", longName});

    const JobRun run = runJob(file, answers);

    EXPECT_EQ(run.status, kJobDone);
    EXPECT_EQ(run.output, lines({"Skin[1] basedir relative filename:", "  models/a/skin.pcx",
                                 "Skin[2] basedir relative filename:", "  " + std::string(64, 'n'),
                                 "WARNING: New name stored as 64 bytes with no terminator"}));
    // Asked once per skin with the same text; the skin's number is in the listing, not in the
    // prompt.
    EXPECT_EQ(answers.prompts, (std::vector<std::string>{"New filename: ", "New filename: "}));
    // The whole table in one write at its place, and nothing else.
    ASSERT_EQ(file.writes.size(), 1U);
    std::string first = "textures/new.png";
    // Padded with zeros to the full field. Had the rest of the old name been left behind the new
    // one, this comparison would fail.
    first.resize(64, '\0');
    EXPECT_EQ(file.writes[0].offset, 68);
    // Of the 70-byte answer the first 64 bytes are stored and the last 6 dropped, leaving no room
    // for a terminator.
    EXPECT_EQ(file.writes[0].bytes, first + longName.substr(0, 64));
    std::string expected = original;
    // The two fields start at 68 and 68 + 64 = 132. Each replacement is exactly 64 bytes long, so
    // everything after the table keeps its place.
    expected.replace(68, 64, first).replace(132, 64, longName.substr(0, 64));
    EXPECT_EQ(file.bytes, expected);
    EXPECT_EQ(file.changeChecks, 1);
    EXPECT_FALSE(file.isOpen);
}

TEST(EditSkins, ListingNumbersCountUpThroughEveryCarryOnAFileAndATerminal)
{
    // 1,001 skins in a table after the model data: numbers gain a digit at 10, 100 and 1000, and
    // names of every length from 0 to 64 bytes (one with no terminator) follow them.
    constexpr std::uint32_t kSkins = 1001;
    Model model;
    model.fields[Model::skinCount] = kSkins;
    // The table goes behind the model data because 1,001 entries would not fit between the header
    // and the texture coordinates.
    model.fields[Model::skinOffset] = 368;
    std::string original = model.bytes();
    std::string expected;
    for (std::uint32_t i = 1; i <= kSkins; ++i) {
        // Lengths run from 0 to 64 and start over: skin 64 has a full field, skin 65 an empty one.
        // The letter changes with each skin, so a name listed under its neighbour's number is
        // noticed.
        const std::string name(i % 65, static_cast<char>('a' + i % 26));
        std::string entry = name;
        entry.resize(64, '\0');
        original += entry;
        expected += lines({"Skin[" + std::to_string(i) + "] basedir relative filename:", "  " + name});
        // True for skins 64, 129 and so on up to 974, 15 in all; the answers made below have the
        // same lengths as the stored names.
        if (i % 65 == 64) {
            // That skin's answer below fills all 64 bytes.
            expected += lines({"WARNING: New name stored as 64 bytes with no terminator"});
        }
    }
    // The same bytes are expected from both kinds of output, so the listing may not depend on
    // whether it goes to a terminal.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "file");
        MemoryModelFile file(original);
        std::vector<std::string> names;
        for (std::uint32_t i = 1; i <= kSkins; ++i) {
            names.emplace_back(i % 65, 'x');
        }
        ScriptedAnswers answers(names);
        FakeConsole console(terminal);
        LineWriters writers(console);
        EXPECT_EQ(editSkins(file, "model.md2", "model.md2", writers, answers), kJobDone);
        EXPECT_EQ(console.written, expected);
    }
}

TEST(EditSkins, ATableEndingAtTheEndOfTheFileIsRewrittenInPlace)
{
    Model model;
    model.fields[Model::skinCount] = 1;
    model.fields[Model::skinOffset] = 368;
    // The file ends at 432, exactly where the single entry does. This is the allowed limit of the
    // check that refuses a table past the end.
    model.length = 368 + 64;
    const std::string original = model.bytes();
    MemoryModelFile file(original);
    ScriptedAnswers answers({"last.pcx"});
    EXPECT_EQ(runJob(file, answers).status, kJobDone);
    std::string name = "last.pcx";
    name.resize(64, '\0');
    // The length is compared along with the content, so a write that made the file longer by even
    // one byte would fail.
    EXPECT_EQ(file.bytes, original.substr(0, 368) + name);
}

TEST(EditSkins, AFileChangedDuringTheRunIsNotWritten)
{
    const std::string original = Model().bytes();
    MemoryModelFile file(original);
    // Makes the job's check report a change by someone else. Writing then could put names into a
    // file whose table has moved, so both answers are given up.
    file.changedSinceOpen = true;
    ScriptedAnswers answers({"one.pcx", "two.pcx"});
    const JobRun run = runJob(file, answers);
    EXPECT_EQ(run.status, kWriteBackFailed);
    EXPECT_EQ(run.output, lines({"Skin[1] basedir relative filename:", "  models/a/skin.pcx",
                                 "Skin[2] basedir relative filename:", "  models/a/other.pcx",
                                 "ERROR: model.md2 changed during the run; the new names were not written"}));
    EXPECT_EQ(answers.prompts.size(), 2U) << "the check comes after the last answer";
    // Looked at once, after the questions: an earlier check would miss a change made while the
    // user was typing.
    EXPECT_EQ(file.changeChecks, 1);
    EXPECT_EQ(file.writeCalls, 0);
    EXPECT_EQ(file.bytes, original);
    EXPECT_EQ(file.closeCalls, 1);
    EXPECT_FALSE(file.isOpen);
}

// The write-back's outcomes are the step's (model_skins_test.cpp); the dialogue tells a failed
// one after the listing and ends with status 1.
TEST(EditSkins, AFailedWriteBackIsReportedWithStatusOne)
{
    Model model;
    MemoryModelFile file(model.bytes());
    // Room for one entry of the 128-byte table: the first 64 bytes are written and the rest fails,
    // which leaves the file half old and half new.
    file.roomForBytes = 64;
    file.failure = "File too large";
    ScriptedAnswers answers({"one.pcx", "two.pcx"});
    const JobRun run = runJob(file, answers);
    EXPECT_EQ(run.status, kWriteBackFailed);
    EXPECT_EQ(run.output, lines({"Skin[1] basedir relative filename:", "  models/a/skin.pcx",
                                 "Skin[2] basedir relative filename:", "  models/a/other.pcx",
                                 "ERROR: Could not write the new names to model.md2: File too large; the skin "
                                 "table is partly rewritten"}));
    // The model is reused to build the expected bytes: the first name is new and the second still
    // the old one, which is what the message means by partly rewritten.
    model.names = {"one.pcx", "models/a/other.pcx"};
    EXPECT_EQ(file.bytes, model.bytes());
    EXPECT_FALSE(file.isOpen);
}

} // namespace
} // namespace pathmend
