// The parallel run against the serial one over the same in-memory models: the same words on
// both streams, in the same order, and the same summary, whatever the workers' timing.
#include "batch/parallel_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "memory_model_file.h"
#include "model_bytes.h"

namespace pathmend::batch {
namespace {

using testing::MemoryModelFile;
using testing::Model;

// Both streams in one log, marked where one stream follows the other, so that their order shows
// too (how the bytes of one stream come in pieces does not matter).
class Log final : public BatchReport {
public:
    std::string all;
    void results(std::string_view text) override { add("out:", text); }
    void message(std::string_view line) override { add("err:", line); }
    void reached(std::uint64_t /*models*/, const std::string& /*path*/) override {}
    const OutputFailure& resultsFailure(bool /*sendHeld*/) override { return none_; }

private:
    OutputFailure none_{};
    void add(std::string_view stream, std::string_view text)
    {
        if (stream != last_) {
            all.append(stream);
            last_ = stream;
        }
        all.append(text);
    }
    std::string_view last_;
};

class Services final : public BatchServices {
public:
    Services(const std::map<std::string, std::string>& models, const std::atomic<bool>& interrupt)
        : interrupt_(interrupt)
    {
        file_.filesByPath = &models;
    }
    ModelFile& modelFile() override { return file_; }
    bool interrupted() override { return interrupt_; }
    void rewrote(const std::string& /*path*/, ModelFile::Identity /*identity*/) override {}
    bool makeDurable(std::string& /*failure*/) override { return true; }

private:
    MemoryModelFile file_{""};
    const std::atomic<bool>& interrupt_;
};

// Image files: every name holding "found" is there; no directory can be listed. It keeps no
// state, so the workers may ask it at once.
class SomeImages final : public file_system::FileSystem {
public:
    file_system::Status status(const std::string& path, file_system::Links /*links*/) override
    {
        file_system::Status status;
        if (path.find("found") != std::string::npos) {
            status.kind = file_system::Kind::file;
        } else {
            status.failure = "No such file or directory";
        }
        return status;
    }
    bool list(const std::string& /*directory*/, std::vector<file_system::Entry>& entries, std::string& failure) override
    {
        entries.clear();
        failure = "No such file or directory";
        return false;
    }
};

std::string modelWith(const std::vector<std::string>& names)
{
    Model model;
    model.names = names;
    // Everything after the table moves by the table's growth over the usual two names.
    const auto tableSize = static_cast<std::uint32_t>(64 * names.size());
    model.fields[Model::skinCount] = static_cast<std::uint32_t>(names.size());
    for (std::size_t field = 11; field < 16; ++field) {
        model.fields[field] = model.fields[field] - 128U + tableSize;
    }
    model.length = model.length - 128U + tableSize;
    return model.bytes();
}

// A tree's worth of models: most small, some refused, one whose words outgrow a worker's piece,
// and paths the walk could not follow among them.
struct Walk {
    std::map<std::string, std::string> models;
    std::vector<std::pair<std::string, std::string>> steps; // (path, problem or empty)

    Walk()
    {
        for (int i = 0; i < 300; ++i) {
            const std::string path = "t/m" + std::to_string(1000 + i) + ".md2";
            std::vector<std::string> names;
            for (int k = 0; k <= i % 4; ++k) {
                names.push_back((k % 2 == 0 ? "found/" : "gone/") + std::to_string(i) + "_" + std::to_string(k) + ".pcx");
            }
            models[path] = i % 37 == 5 ? "IDP3" + modelWith(names).substr(4) : modelWith(names);
            if (i == 150) {
                models[path] = modelWith(std::vector<std::string>(9000, "found/a_long_run_of_the_same_name.pcx"));
            }
            steps.emplace_back(path, "");
            if (i % 61 == 7) {
                steps.emplace_back("t/unreadable" + std::to_string(i), "Permission denied");
            }
        }
        steps.emplace_back("t/gone.md2", ""); // walked, then gone before it was opened
    }
};

std::string runOf(const Walk& walk, BatchOptions options, unsigned threads, int interruptAfter = -1)
{
    std::atomic<bool> interrupt{false};
    Log log;
    SomeImages images;
    Services services(walk.models, interrupt);
    BatchJob lead(options, log, services, images);
    std::unique_ptr<ParallelRun> parallel;
    if (threads > 0) {
        parallel = std::make_unique<ParallelRun>(threads, options, lead, log, images, [&walk, &interrupt] {
            return std::make_unique<Services>(walk.models, interrupt);
        });
    }
    ModelVisitor& visitor = parallel ? static_cast<ModelVisitor&>(*parallel) : lead;
    int handed = 0;
    for (const auto& [path, problem] : walk.steps) {
        if (handed++ == interruptAfter) {
            interrupt = true;
        }
        if (!problem.empty()) {
            visitor.problem(path, problem);
        } else if (!visitor.model(path)) {
            break;
        }
    }
    if (parallel) {
        parallel->finish();
    }
    const int status = lead.finish();
    return log.all + "status " + std::to_string(status);
}

TEST(ParallelRun, SaysWhatTheSerialRunSaysInTheSameOrder)
{
    const Walk walk;
    struct Case {
        Command command;
        bool json;
    };
    for (const Case c : {Case{Command::list, false}, Case{Command::list, true}, Case{Command::check, false},
                         Case{Command::check, true}}) {
        BatchOptions options;
        options.command = c.command;
        options.json = c.json;
        options.bases = {"base"};
        const std::string serial = runOf(walk, options, 0);
        ASSERT_NE(serial.find("err:ERROR: t/unreadable"), std::string::npos);
        ASSERT_NE(serial.find("err:ERROR: t/m1005.md2"), std::string::npos) << "a refused model";
        for (const unsigned threads : {1U, 2U, 5U}) {
            EXPECT_EQ(runOf(walk, options, threads), serial)
                << "command " << static_cast<int>(c.command) << " json " << c.json << " threads " << threads;
        }
    }
}

TEST(ParallelRun, AnInterruptEndsTheRunAtAModelWithWhatWasSaidSoFar)
{
    const Walk walk;
    BatchOptions options;
    const std::string serial = runOf(walk, options, 0);
    const std::string parallel = runOf(walk, options, 3, 100);
    // The summary is the last line before the status; the log marks it "err:" only when the
    // results were the last words before it, not when a message (a refusal) was.
    const std::size_t statusLine = parallel.rfind("\nstatus ");
    ASSERT_NE(statusLine, std::string::npos);
    const std::size_t lineStart = parallel.rfind('\n', statusLine - 1);
    const std::size_t end = lineStart == std::string::npos ? 0 : lineStart + 1; // of what came before
    const std::size_t summary = parallel.compare(end, 4, "err:") == 0 ? end + 4 : end;
    ASSERT_EQ(parallel.compare(summary, 7, "listed "), 0) << parallel.substr(end);
    EXPECT_NE(parallel.find("; interrupted", summary), std::string::npos) << parallel.substr(summary);
    const std::string before = parallel.substr(0, end);
    EXPECT_EQ(serial.substr(0, before.size()), before) << "what came out is the serial run's start";
    EXPECT_LT(before.size(), serial.size() / 2) << "the run stopped soon after the interrupt";
}

} // namespace
} // namespace pathmend::batch
