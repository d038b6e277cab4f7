// The batch run over one in-memory model: what is written, when nothing is, and what is said when
// the model changes between the reading and the write-back or the write-back fails.
#include "batch/batch_job.h"

#include <gtest/gtest.h>

#include <functional>

#include "memory_file_system.h"
#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend::batch {
namespace {

using testing::MemoryModelFile;
using testing::Model;

// Collects what the job says in two strings, results in `out` and messages in `err`, appended in
// the order they arrive. A test can therefore compare a whole run's text, line order included,
// with one literal.
class Record final : public BatchReport {
public:
    std::string out;
    std::string err;
    void results(std::string_view text) override { out += text; }
    const OutputFailure& resultsFailure(bool /*sendHeld*/) override { return failure; }
    // No test here sets it, so the job sees a results output that has not failed.
    OutputFailure failure;
    void message(std::string_view line) override { err += line; }
    void reached(std::uint64_t /*models*/, const std::string& /*path*/) override {}
};

// Hands out the caller's one in-memory file at every request. It is held by reference, so the
// MemoryModelFile must be declared before the Services and outlive it; the tests then inspect that
// same file after the run.
class Services final : public BatchServices {
public:
    explicit Services(MemoryModelFile& file) : file_(file) {}
    bool durable = true;
    std::vector<std::string> rewritten;

    ModelFile& modelFile() override
    {
        ++uses;
        return file_;
    }
    bool interrupted() override { return false; }
    void rewrote(const std::string& path, ModelFile::Identity /*identity*/) override { rewritten.push_back(path); }
    // The reason is filled in even when the answer is true. The runs that expect status 0 and no
    // error text thereby also check that the job reads the reason only on false.
    bool makeDurable(std::string& failure) override
    {
        failure = "Input/output error";
        return durable;
    }
    // A count of 1 after a rewrite shows that the job did not ask for the file again for its
    // write-back.
    int uses = 0; // how many times the model file was handed out

private:
    MemoryModelFile& file_;
};

struct Outcome {
    std::string out;
    std::string err;
    int status = 0;
};

// Runs the job over the single path m.md2 and returns all it said. The model's bytes are left for
// the caller to check on its own MemoryModelFile.
Outcome rewrite(Services& services, std::vector<NameRule> rules, bool dryRun = false)
{
    Record report;
    testing::MemoryFileSystem files;
    BatchOptions options;
    options.command = Command::rewrite;
    options.rules = std::move(rules);
    options.dryRun = dryRun;
    BatchJob job(options, report, services, files);
    // True means the walk may go on to the next model. A model that is refused or fails still
    // gives true; its failure shows in the messages and the exit status instead.
    EXPECT_TRUE(job.model("m.md2"));
    // The status has to be taken before the report's strings are copied, because finish() adds the
    // warnings and the summary line to `err`.
    const int status = job.finish();
    return {report.out, report.err, status};
}

// Three runs: a rewrite, the same rule over its result, which finds nothing left to change, and a
// dry run over the original bytes.
TEST(BatchJob, OnlyTheChangedFieldIsWrittenOnceThroughTheOneOpenAndAnUnchangedModelIsNeverWritten)
{
    Model model;
    // The literal converts as a C string, so the second name is just "kept"; the bytes behind its
    // terminator come from the replace below.
    model.names = {"Models/A.pcx", "kept\0tail"};
    std::string original = model.bytes();
    // The table starts at 68 and each name has 64 bytes, so the second field starts at 132. "kept"
    // fills 132 to 135, its terminator is at 136, and the junk goes in at 137.
    original.replace(68 + 64 + 5, 4, "junk"); // bytes after the terminator of the kept name
    MemoryModelFile file(original);
    Services services(file);
    const Outcome run = rewrite(services, {lowerRule()});
    EXPECT_EQ(run.err, "rewrote 1 of 1 model, 1 name (--lower 1)\n");
    EXPECT_EQ(run.status, 0);
    std::string expected = original;
    // The new name is 12 characters, padded with 52 zeros to the full 64-byte field. The junk in
    // the second field stays in `expected`, so a write-back that tidied unchanged fields would
    // fail the comparison.
    expected.replace(68, 64, std::string("models/a.pcx") + std::string(52, '\0'));
    EXPECT_EQ(file.bytes, expected);
    EXPECT_EQ(services.rewritten, std::vector<std::string>{"m.md2"});
    EXPECT_EQ(services.uses, 1) << "read and written through one open";
    EXPECT_EQ(file.writeCalls, 1);
    EXPECT_EQ(file.openedFor, FileAccess::update);
    EXPECT_EQ(file.changeChecks, 1) << "the change check before the write";

    MemoryModelFile same(expected);
    Services again(same);
    EXPECT_EQ(rewrite(again, {lowerRule()}).err, "warning: --lower matched no name\nrewrote 0 of 1 model, 0 names (--lower 0)\n");
    EXPECT_EQ(same.writeCalls, 0);
    EXPECT_FALSE(same.isOpen);
    EXPECT_EQ(same.bytes, expected);
    EXPECT_TRUE(again.rewritten.empty());

    MemoryModelFile dry(original);
    Services dryServices(dry);
    const Outcome dryRun = rewrite(dryServices, {lowerRule()}, true);
    // A dry run's result line holds the path, the skin number counted from 1, the old name and the
    // new one, separated by tabs.
    EXPECT_EQ(dryRun.out, "m.md2\t1\tModels/A.pcx\tmodels/a.pcx\n");
    EXPECT_EQ(dryRun.err, "would rewrite 1 of 1 model, 1 name (--lower 1)\n");
    // A dry run opens for reading only, so it asks for no write access to a model it will not
    // change.
    EXPECT_EQ(dry.openedFor, FileAccess::readOnly);
    EXPECT_EQ(dry.bytes, original);
}

// Each case makes one step of the write-back go wrong and expects exit status 1, the reason in the
// message and the file closed again.
TEST(BatchJob, WriteBacksThatDoNotHappenOrFail)
{
    struct Case {
        const char* what;
        // Runs before the job. What it sets on the fakes takes effect during the run; the `onLock`
        // hook, for one, alters the first name's first byte, at 68, once the model has already
        // been read.
        std::function<void(MemoryModelFile&, Services&)> arrange;
        std::string err;
        // True where the job must give up before its first write call. False only skips that
        // check: in the full-device case some bytes may land, and in the sync case the whole table
        // does.
        bool untouched;
    };
    const Case cases[] = {
        {"changed, replaced or gone after the reading",
         [](MemoryModelFile& file, Services&) { file.changedSinceOpen = true; },
         "ERROR: m.md2 changed during the run; the new names were not written\n"
         "rewrote 0 of 1 model, 0 names (--lower 0); 1 failed\n",
         true},
        {"a model that opened for reading only",
         [](MemoryModelFile& file, Services&) { file.opensReadOnly = true; },
         "ERROR: Could not write the new names to m.md2: Bad file descriptor\n"
         "rewrote 0 of 1 model, 0 names (--lower 0); 1 failed\n",
         false},
        {"another run holding the model",
         [](MemoryModelFile& file, Services&) { file.lockedElsewhere = true; },
         "ERROR: m.md2 is in use by another run; the new names were not written\n"
         "rewrote 0 of 1 model, 0 names (--lower 0); 1 failed\n",
         true},
        {"a name rewritten by another run between the reading and the lock",
         [](MemoryModelFile& file, Services&) { file.onLock = [&file] { file.bytes[68] = 'X'; }; },
         "ERROR: m.md2 changed during the run; the new names were not written\n"
         "rewrote 0 of 1 model, 0 names (--lower 0); 1 failed\n",
         true},
        {"the device full part way",
         [](MemoryModelFile& file, Services&) { file.roomForBytes = 10; },
         "ERROR: Could not write the new names to m.md2: No space left on device; the skin table is partly "
         "rewritten\nrewrote 0 of 1 model, 0 names (--lower 0); 1 failed\n",
         false},
        {"the sync of the tree",
         [](MemoryModelFile&, Services& services) { services.durable = false; },
         "ERROR: the rewritten models are written but not known to be on the storage, as the sync failed: "
         "Input/output error\n"
         "wrote (not known to be on the storage) 1 of 1 model, 2 names (--lower 2); 1 failed\n",
         false},
    };
    for (const Case& c : cases) {
        Model model;
        model.names = {"A", "B"};
        MemoryModelFile file(model.bytes());
        Services services(file);
        c.arrange(file, services);
        const std::string before = file.bytes;
        const Outcome run = rewrite(services, {lowerRule()});
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        if (c.untouched) {
            EXPECT_EQ(file.writeCalls, 0) << c.what;
        }
        EXPECT_FALSE(file.isOpen) << c.what;
    }
}

// The rules run in order, each on the name the one before it left: "X" becomes "x" and then "y",
// "Y" becomes "y". Skin 1 counts for two rules but is one changed name, so the total is 2 while
// the rule counts add up to 3.
TEST(BatchJob, EachRuleCountsTheNamesItChangedAndOneThatChangedNoneIsSaid)
{
    std::string problem;
    // --lower changes both names; the --replace after it finds "x" only because --lower made it;
    // --strip-prefix finds nothing, nor does a --set that gives a name its own name.
    const std::vector<NameRule> rules = {lowerRule(), *replaceRule("x=y", problem), stripPrefixRule("C:/"),
                                         *setRule("2=y", problem)};
    // Warnings and counts must be the same in both modes; only the verb of the summary differs.
    for (const bool dryRun : {false, true}) {
        Model model;
        model.names = {"X", "Y"};
        MemoryModelFile file(model.bytes());
        Services services(file);
        const Outcome run = rewrite(services, rules, dryRun);
        EXPECT_EQ(run.err, "warning: --strip-prefix 'C:/' matched no name\n"
                           "warning: --set '2=y' matched no name\n"
                           + std::string(dryRun ? "would rewrite" : "rewrote")
                           + " 1 of 1 model, 2 names (--lower 2, --replace 'x=y' 1, --strip-prefix 'C:/' 0, --set '2=y' 0)\n");
        EXPECT_EQ(run.status, 0);
    }
}

// Every "n" doubles, so 60 bytes become 120. The limit is 63 because the 64-byte field also holds
// the terminator.
TEST(BatchJob, ANewNameTooLongLeavesTheModelUnwritten)
{
    Model model;
    model.names = {"a", std::string(60, 'n')};
    MemoryModelFile file(model.bytes());
    Services services(file);
    std::string problem;
    const Outcome run = rewrite(services, {*replaceRule("n=nn", problem)});
    EXPECT_EQ(run.err, "ERROR: m.md2: skin 2: the new name is 120 bytes, longer than 63: " + std::string(120, 'n')
                           + "\nrewrote 0 of 1 model, 0 names (--replace 'n=nn' 0); 1 refused\n");
    EXPECT_EQ(file.writeCalls, 0);
    EXPECT_FALSE(file.isOpen);
}

// A plan line gives path, skin number, old name and new name. All lines for a model must fit what
// is stored before any is applied, and the comparison is case-sensitive: "B" does not match "b". A
// backslash is doubled in the plan text and in the output, and doubled once more by the C++
// literals.
TEST(BatchJob, APlanRenamesTheSkinsItNamesOnlyWhereEachOldNameIsStored)
{
    struct Case {
        const char* plan;
        bool dryRun;
        std::string out;
        std::string err;
        std::vector<std::string> names; // afterwards
    };
    const std::vector<std::string> before = {"A.pcx", "b\\c.pcx"};
    const Case cases[] = {
        {"m.md2\t2\tb\\\\c.pcx\tb/c.png\nm.md2\t1\tA.pcx\ta.pcx\n", false, "", "rewrote 1 of 1 model, 2 names\n",
         {"a.pcx", "b/c.png"}},
        {"m.md2\t2\tb\\\\c.pcx\tb/c.pcx\n", true, "m.md2\t2\tb\\\\c.pcx\tb/c.pcx\n",
         "would rewrite 1 of 1 model, 1 name\n", before},
        {"m.md2\t1\tA.pcx\tA.pcx\n", false, "", "rewrote 0 of 1 model, 0 names\n", before},
        // One stale name keeps the model's other renames from being made.
        {"m.md2\t1\tA.pcx\ta.pcx\nm.md2\t2\tB\\\\c.pcx\tb/c.png\n", false, "",
         "ERROR: m.md2: skin 2 is 'b\\\\c.pcx', not 'B\\\\c.pcx' as the plan says; left as it is\n"
         "rewrote 0 of 1 model, 0 names; 1 refused\n",
         before},
        {"m.md2\t3\te.pcx\tf.pcx\n", false, "",
         "ERROR: m.md2: the plan renames skin 3, but the model has 2 skins; left as it is\n"
         "rewrote 0 of 1 model, 0 names; 1 refused\n",
         before},
        {"other.md2\t1\tA.pcx\ta.pcx\n", false, "",
         "ERROR: m.md2: the plan has no line for it (a plan line names one model file)\n"
         "rewrote 0 of 1 model, 0 names; 1 refused\n",
         before},
    };
    for (const Case& c : cases) {
        Model model;
        model.names = before;
        MemoryModelFile file(model.bytes());
        Services services(file);
        // The options below only point at this plan, so the reading has to live as long as the
        // job.
        const PlanReading reading = parsePlan(c.plan);
        ASSERT_EQ(reading.problem, "") << c.plan;
        Record report;
        testing::MemoryFileSystem files;
        BatchOptions options;
        options.command = Command::rewrite;
        options.plan = &reading.plan;
        options.dryRun = c.dryRun;
        BatchJob job(options, report, services, files);
        EXPECT_TRUE(job.model("m.md2"));
        const int status = job.finish();
        EXPECT_EQ(report.out, c.out) << c.plan;
        EXPECT_EQ(report.err, c.err) << c.plan;
        // Status 1 goes with an ERROR line. A dry run, or a plan that gives a name its own name,
        // ends with 0 although nothing was written.
        EXPECT_EQ(status, c.err.find("ERROR") == std::string::npos ? 0 : 1) << c.plan;
        Model expected;
        expected.names = c.names;
        // Compares the whole file with a model built from the expected names, so a stray change
        // outside the table or in a field's padding fails too.
        EXPECT_EQ(file.bytes, expected.bytes()) << c.plan;
        // Equal bytes alone would not reveal a write of the same content, so the calls are counted
        // as well.
        if (c.names == before) {
            EXPECT_EQ(file.writeCalls, 0) << c.plan;
        }
        EXPECT_FALSE(file.isOpen) << c.plan;
    }
}

} // namespace
} // namespace pathmend::batch
