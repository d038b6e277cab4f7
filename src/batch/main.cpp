// pathmend-batch: lists, checks and rewrites the skin names of every MD2 model under the paths
// given, without a dialogue. The command line is read with CLI11; the work is done by BatchJob on
// the same model-file steps as the interactive program.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "answers/stream_input.h"
#include "archive/archive_model_file.h"
#include "archive/archive_path.h"
#include "archive/archive_reader.h"
#include "batch/archive_walk.h"
#include "batch/batch_job.h"
#include "batch/batch_text.h"
#include "batch/journal.h"
#include "batch/journal_file.h"
#include "batch/name_escape.h"
#include "batch/input_paths.h"
#include "batch/model_walk.h"
#include "batch/name_rules.h"
#include "batch/parallel_run.h"
#include "batch/plan.h"
#include "batch/skin_check.h"
#include "console/code_pages.h"
#include "console/console.h"
#include "console/error_output.h"
#include "file_names/command_line.h"
#include "file_names/file_system.h"
#include "file_names/letter_case.h"
#include "model_file/disk_model_file.h"
#include "model_file/platform_file.h"
#include "process/interrupt_flag.h"
#include "process/process.h"

namespace {

using namespace pathmend;
using namespace pathmend::batch;

constexpr int kUsageError = 2;

// Results to standard output; messages and the progress line to standard error, the progress
// line only on a terminal and only once the run has lasted a second.
class StandardReport final : public BatchReport {
public:
    StandardReport()
        : output_(standardTextOutput())
        , errorIsTerminal_(standardErrorIsTerminal())
        , progressOn_(errorIsTerminal_)
        , start_(Clock::now())
    {
    }

    void results(std::string_view text) override
    {
        // On a terminal, results and the progress line share the screen: the line goes first,
        // or the results would be written over its text.
        if (output_.isTerminal()) {
            clearProgress();
        }
        output_.write(text);
    }

    const OutputFailure& resultsFailure(bool sendHeld) override
    {
        if (sendHeld) {
            output_.flush();
        }
        return output_.failure();
    }

    void message(std::string_view line) override
    {
        clearProgress();
        output_.flush();
        writeShown(line);
    }

    void reached(std::uint64_t models, const std::string& path) override
    {
        if (!progressOn_) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - lastDrawn_ < std::chrono::milliseconds(100)) {
            return;
        }
        lastDrawn_ = now;
        output_.flush();
        writeShown(progressLine(models, total_, path, static_cast<std::size_t>(standardErrorWidth()), shown_));
    }

    void finish()
    {
        clearProgress();
        output_.flush();
    }

    bool showsProgress() const { return progressOn_; }
    // The number of models the run will go through, when known beforehand: the bar then shows
    // how far it is.
    void setTotal(std::uint64_t total) { total_ = total; }

private:
    using Clock = std::chrono::steady_clock;

    // Messages are UTF-8: a Windows console is given their characters as they are, a file or
    // pipe their bytes.
    static void writeShown(std::string_view text) { writeStandardErrorText(text); }

    void clearProgress()
    {
        if (shown_ > 0) {
            writeStandardError(progressClear(shown_));
        }
    }

    Console& output_;
    bool errorIsTerminal_;
    bool progressOn_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_{};
    std::size_t shown_ = 0;
    std::uint64_t total_ = 0;
};

class StandardServices final : public BatchServices {
public:
    StandardServices()
    {
        // Where a whole file system can be synced at once, each model's close leaves its bytes
        // to the system, and one sync per file system makes them durable at the end; where not,
        // each close starts its model's flush in the background, and the end waits for them all.
        syncFileSystems_ = platform_file::canSyncFileSystem();
        deferSync_ = syncFileSystems_ || platform_file::startedSyncsMakeDurable();
        writeBackFile(0);
    }

    ModelFile& modelFile() override { return writeBackFile(0); }
    std::string openProblem(const ModelFile& file) override
    {
        for (const std::unique_ptr<OpenModel>& model : files_) {
            if (&model->file == &file) {
                return model->file.openProblem();
            }
        }
        return {};
    }
    bool interrupted() override { return caughtInterrupt() != 0; }
    UndoJournal* journal() override { return journal_.get(); }
    void keepJournal(std::unique_ptr<UndoJournal> journal) { journal_ = std::move(journal); }

    // Two batches' worth, or, under a low limit of open files, a quarter of it: the walk, the
    // journal and the standard streams keep the rest.
    std::size_t writeBackFiles() override
    {
        static const std::size_t files = std::max<std::size_t>(1, std::min(2 * kModelsPerWriteBatch, platform_file::openFileLimit() / 4));
        return files;
    }
    // Made when first asked for: a run that never holds more than one model open makes one.
    ModelFile& writeBackFile(std::size_t index) override
    {
        while (files_.size() <= index) {
            files_.push_back(std::make_unique<OpenModel>(deferSync_));
        }
        return files_[index]->file;
    }

    // The file system is the one the model was found on when it was opened for its write-back.
    void rewrote(const std::string& path, ModelFile::Identity identity) override
    {
        if (!syncFileSystems_) {
            return;
        }
        // A model inside a pak is synced through the pak's own path.
        const std::optional<archive::ArchivePath> inside = archive::splitArchivePath(path);
        const std::string onDisk = inside ? inside->archive : path;
        if (identity != ModelFile::Identity{}) {
            fileSystems_.emplace(identity.device, onDisk);
        } else {
            unknownFileSystem_ = onDisk;
        }
    }

    bool makeDurable(std::string& failure) override
    {
        bool synced = platform_file::waitForStartedSyncs(failure);
        for (const auto& [device, path] : fileSystems_) {
            synced = platform_file::syncFileSystem(path, failure) && synced;
        }
        if (!unknownFileSystem_.empty()) {
            synced = platform_file::syncFileSystem(unknownFileSystem_, failure) && synced;
        }
        return synced;
    }

private:
    // One model file: loose models through `disk` as they are; archives' members too, an
    // archive's directory read again only when the archive's state changed.
    struct OpenModel {
        explicit OpenModel(bool deferSync)
        {
            disk.setSyncAtClose(!deferSync);
            // Models are opened exactly under the path the walk or the list gave; a path typed by
            // the user was resolved for letter case before the walk.
            disk.setResolveLetterCase(false);
        }
        DiskModelFile disk;
        archive::ArchiveModelFile file{disk, [this] { return disk.stateAtOpen(); }};
    };
    std::vector<std::unique_ptr<OpenModel>> files_;
    std::unique_ptr<UndoJournal> journal_;
    bool syncFileSystems_ = false;
    bool deferSync_ = false;
    std::map<std::uint64_t, std::string> fileSystems_; // one rewritten model's path per device
    std::string unknownFileSystem_;
};

// What a worker of a parallel run needs: a model file of its own, and the run's interrupt. It
// reads models only, so nothing it does needs syncing.
class ReadingServices final : public BatchServices {
public:
    ModelFile& modelFile() override { return file_; }
    std::string openProblem(const ModelFile& /*file*/) override { return file_.openProblem(); }
    bool interrupted() override { return caughtInterrupt() != 0; }
    void rewrote(const std::string& /*path*/, ModelFile::Identity /*identity*/) override {}
    bool makeDurable(std::string& /*failure*/) override { return true; }

private:
    DiskModelFile disk_;
    archive::ArchiveModelFile file_{disk_}; // loose models through disk_ as they are; archives' members too
};

// The number of threads a list or check reads models with unless -j says otherwise: one per
// processor core.
unsigned defaultJobs()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// Counts the models the paths lead to, for the progress bar: the tree is walked once more, its
// directories listed and no model read. An interrupt stops the count.
class ModelCount final : public ModelVisitor {
public:
    bool model(const std::string& /*path*/) override
    {
        ++count;
        return caughtInterrupt() == 0;
    }
    void problem(const std::string& /*path*/, std::string_view /*reason*/) override {}
    std::uint64_t count = 0;
};

// The paths read from standard input, each walked as it arrives. An interrupt while a path is
// being read drops it; a failed read is said, with the system's reason.
// `beforeWait` runs before each read that may wait for the writer of the paths.
bool walkStandardInput(ModelWalk& modelWalk, ArchiveWalk& visitor, bool nulSeparated,
                       const std::function<void()>& beforeWait)
{
    BlockReader& reader = standardInputReader();
    std::vector<unsigned char> block(std::size_t{64} * 1024);
    InputPaths paths(nulSeparated);
    const InputPaths::Take walk = [&modelWalk, &visitor](const InputPath& path) {
        if (path.holdsNul) {
            visitor.problem(path.path, "the line holds a NUL byte (-0 reads paths ended by NUL bytes)");
            return true;
        }
        // A line that is not UTF-8 came from a program writing in a code page (cmd's "dir").
        return visitor.walkGiven(modelWalk, code_pages::pipedLineAsUtf8(path.path), false);
    };
    for (;;) {
        beforeWait();
        const std::size_t got = reader.readBlock(block);
        if (got == 0) {
            break;
        }
        if (!paths.feed({reinterpret_cast<const char*>(block.data()), got}, walk)) { // NOLINT
            return false;
        }
    }
    if (caughtInterrupt() != 0) {
        paths.drop();
        return false;
    }
    if (!reader.failure().empty()) {
        paths.drop();
        visitor.problem("standard input", reader.failure());
        return true;
    }
    return paths.end(walk);
}

struct RuleOptions {
    CLI::Option* stripPrefix = nullptr;
    CLI::Option* replace = nullptr;
    CLI::Option* slashes = nullptr;
    CLI::Option* lower = nullptr;
    CLI::Option* extension = nullptr;
    CLI::Option* set = nullptr;
};

// The rules in the order the command line gives them: CLI11 records the order in which options
// were met, and each option keeps its values in order.
std::vector<NameRule> rulesInOrder(const CLI::App& rewrite, const RuleOptions& options)
{
    std::vector<NameRule> rules;
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* option : rewrite.parse_order()) {
        const std::size_t index = used[option]++;
        std::string problem;
        std::optional<NameRule> rule;
        if (option == options.slashes) {
            rule = slashesRule();
        } else if (option == options.lower) {
            rule = lowerRule();
        } else if (option == options.stripPrefix || option == options.replace || option == options.extension
                   || option == options.set) {
            // The rule's text becomes bytes of stored names: a character those cannot hold is
            // refused here, before any model is read.
            const code_pages::StoredName stored = code_pages::storedNameFromUtf8(option->results().at(index));
            if (!stored.unstorable.empty()) {
                throw CLI::ValidationError(option->get_name() + " " + option->results().at(index) + ": "
                                           + code_pages::unstorableText(stored.unstorable, stored.unstorable));
            }
            const std::string& value = stored.bytes;
            if (option == options.stripPrefix) {
                rule = stripPrefixRule(value);
            } else if (option == options.replace) {
                rule = replaceRule(value, problem);
            } else if (option == options.extension) {
                rule = extensionRule(value, problem);
            } else {
                rule = setRule(value, problem);
            }
        } else {
            continue;
        }
        if (!rule) {
            throw CLI::ValidationError(problem);
        }
        rules.push_back(std::move(*rule));
    }
    return rules;
}

// The whole of a small file (an undo journal), through the platform's file handles.
bool readWholeFile(const std::string& path, std::string& text, std::string& failure)
{
    const platform_file::Handle handle = platform_file::open(path, platform_file::OpenWay::readOnlyExisting, failure);
    if (handle == platform_file::kNoHandle) {
        return false;
    }
    std::vector<unsigned char> block(std::size_t{1} << 16U);
    for (;;) {
        const std::int64_t got
            = platform_file::readAt(handle, block.data(), block.size(), static_cast<std::int64_t>(text.size()), failure);
        if (got < 0) {
            std::string ignored;
            static_cast<void>(platform_file::close(handle, ignored));
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(got)); // NOLINT
    }
    std::string ignored;
    static_cast<void>(platform_file::close(handle, ignored));
    return true;
}

// The whole of standard input (a plan given as -), read before any model is touched.
bool readWholeInput(std::string& text, std::string& failure)
{
    BlockReader& reader = standardInputReader();
    std::vector<unsigned char> block(std::size_t{1} << 16U);
    for (;;) {
        const std::size_t got = reader.readBlock(block);
        if (got == 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(block.data()), got); // NOLINT
    }
    failure = std::string(reader.failure());
    return failure.empty();
}

// "/?" asks for the help as Windows programs take it, anywhere; "/h" only in place of the
// command, where it cannot be a path.
bool asksForHelp(std::string_view argument, std::size_t position)
{
    return argument == "/?" || (position == 1 && (argument == "/h" || argument == "/H"));
}

int usageError(const std::string& problem)
{
    writeStandardErrorText("ERROR: " + problem + "\nRun with --help for more information.\n");
    return kUsageError;
}

// Readies the words for CLI11: the words after "--" are taken out into `afterDashes` (every one a
// PATH, whatever it starts with: CLI11 would still take "--help" there for its own), a Windows
// help word becomes "--help", and a first word that is no command and no option, most likely a
// command mistyped, ends the run with a suggestion (its status returned).
std::optional<int> prepareArguments(std::vector<std::string>& arguments, std::vector<std::string>& afterDashes)
{
    if (const auto dashes = std::find(arguments.begin(), arguments.end(), "--"); dashes != arguments.end()) {
        afterDashes.assign(dashes + 1, arguments.end());
        arguments.erase(dashes, arguments.end());
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (asksForHelp(arguments[i], i)) {
            arguments[i] = "--help";
        }
    }
    if (arguments.size() <= 1 || arguments[1].starts_with('-')) {
        return std::nullopt;
    }
    constexpr std::array<std::string_view, 4> kCommands = {"list", "check", "rewrite", "undo"};
    const std::string& word = arguments[1];
    if (std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end()) {
        return std::nullopt;
    }
    const std::string_view nearest = nearestWord(word, kCommands);
    return usageError("unknown command '" + word + "'"
                      + (nearest.empty() ? std::string("; the commands are list, check, rewrite and undo")
                                         : "; did you mean '" + std::string(nearest) + "'?"));
}

// How a command line that CLI11 did not take ends: its help, printed (status 0, or 1 when standard
// output failed), or a usage error.
int parseFailure(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments)
{
    if (error.get_exit_code() == 0) {
        std::ostringstream help;
        std::ostringstream ignored;
        app.exit(error, help, ignored);
        Console& output = standardTextOutput();
        output.write(help.str());
        output.flush();
        if (output.failure().kind == OutputFailure::Kind::failed) {
            writeStandardError(errorLine("standard output", output.failure().reason));
            return 1;
        }
        return 0;
    }
    // A model whose name starts with "-" reads as an unknown option; say how to name it.
    const bool dashedWord = std::any_of(arguments.begin() + 1, arguments.end(), [](const std::string& word) {
        return word.size() > 1 && word.starts_with('-') && !word.starts_with("--");
    });
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && dashedWord) {
        return usageError(std::string(error.what()) + " (a PATH that starts with - goes after --)");
    }
    return usageError(error.what());
}

// The summary's last line: where the journal is and how to undo the run. A command of printable
// ASCII is shown as it is, so that it can be pasted and run (a Windows path keeps its single
// backslashes); anything else is escaped for the terminal.
std::string undoLine(const std::string& journalPath)
{
    const std::string command = undoCommand(journalPath);
    const bool printable = std::all_of(command.begin(), command.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return "undo: " + (printable ? command : escapeName(command)) + "\n";
}

// Each --base found in any letter case, as a typed path is; one that is no directory or archive
// ends the run with a usage error (its status returned).
std::optional<int> resolveBases(std::vector<std::string>& bases)
{
    for (std::string& base : bases) {
        base = resolveExistingPath(file_system::disk(), base).value_or(base);
        const file_system::Kind kind = file_system::disk().status(base, file_system::Links::follow).kind;
        if (kind != file_system::Kind::directory && (kind != file_system::Kind::file || !archive::hasArchiveSuffix(base))) {
            return usageError("--base " + base + ": not a directory or an archive");
        }
    }
    return std::nullopt;
}

// A rewrite needs a rule, and --set names a skin of exactly one model file; a rewrite by a plan
// (`plan`, its file) takes neither a rule nor a PATH.
std::optional<int> checkRules(const std::vector<NameRule>& rules, const std::vector<std::string>& paths,
                              const std::string* plan)
{
    if (plan != nullptr) {
        if (plan->empty()) {
            return usageError("--plan needs a FILE, or - for standard input");
        }
        // The plan gives every new name, each reviewed as it stands: a rule applied too would
        // write names no one has seen.
        if (!rules.empty()) {
            return usageError("--plan takes no rules: the plan gives every new name");
        }
        if (!paths.empty()) {
            return usageError("--plan takes no PATH: the plan names its models");
        }
        return std::nullopt;
    }
    if (rules.empty()) {
        return usageError("rewrite needs at least one rule");
    }
    if (!hasSetRule(rules)) {
        return std::nullopt;
    }
    const bool oneModel = paths.size() == 1 && paths[0] != "-"
        && file_system::disk()
                   .status(resolveExistingPath(file_system::disk(), paths[0]).value_or(paths[0]), file_system::Links::follow)
                   .kind
            == file_system::Kind::file;
    if (!oneModel) {
        return usageError("--set names a skin of one model: give exactly one model file");
    }
    return std::nullopt;
}

// The whole journal, read and checked before any model is touched; one that cannot be read is a
// usage error (its status returned).
std::optional<int> readJournal(const std::string& path, JournalReading& journal)
{
    std::string text;
    std::string failure;
    if (!readWholeFile(path, text, failure)) {
        return usageError(path + ": " + failure);
    }
    journal = parseJournal(text);
    if (!journal.problem.empty()) {
        return usageError(path + " line " + std::to_string(journal.problemLine) + ": " + journal.problem);
    }
    return std::nullopt;
}

// The whole plan (a file, or standard input for "-"), read and checked before any model is
// touched; one that cannot be read is a usage error, nothing written (its status returned).
std::optional<int> readPlan(const std::string& path, PlanReading& reading)
{
    const bool fromInput = path == "-";
    const std::string name = fromInput ? std::string("standard input") : escapeName(path);
    std::string text;
    std::string failure;
    if (!(fromInput ? readWholeInput(text, failure) : readWholeFile(path, text, failure))) {
        return usageError("the plan " + name + " could not be read: " + failure + "; nothing was written");
    }
    reading = parsePlanFile(text);
    if (!reading.problem.empty()) {
        return usageError("the plan " + name + " line " + std::to_string(reading.problemLine) + ": " + reading.problem
                          + "; nothing was written");
    }
    return std::nullopt;
}

// Each model of a plan, in the plan's order, opened exactly by the path the plan gives, as a path
// from standard input is. A directory or an archive is no model of a plan; a path that reaches a
// file handed on before under another name (a link, or the path written another way) is refused,
// since its lines were meant for a table already rewritten. False when the run stops.
bool walkPlan(const Plan& plan, ModelWalk& walk, ArchiveWalk& archiveWalk, BatchJob& job)
{
    for (const PlanModel& planned : plan.models) {
        const std::string& path = planned.path;
        if (!archive::splitArchivePath(path)) {
            const file_system::Status status = file_system::disk().status(path, file_system::Links::follow);
            const bool directory = status.kind == file_system::Kind::directory;
            if (directory || (status.kind == file_system::Kind::file && archive::hasArchiveSuffix(path))) {
                job.refuseModel(path, std::string(directory ? "a directory" : "an archive")
                                          + ", not a model: a plan line names one model file");
                continue;
            }
        }
        const auto reached = [&job] { return job.tally().models + job.tally().unreadable; };
        const std::uint64_t before = reached();
        if (!archiveWalk.walkGiven(walk, path, false)) {
            return false;
        }
        if (reached() == before) {
            job.refuseModel(path, "the same model file as a path before it in the plan; its lines were not applied");
        }
    }
    return true;
}

// What a rewrite or undo works from, read whole: the plan of rewrite --plan (kept in `options`)
// or the journal of undo. One that cannot be read ends the run (its status returned).
std::optional<int> readInputs(const std::string& planPath, PlanReading& plan, const std::string& journalPath,
                              JournalReading& journal, BatchOptions& options)
{
    if (options.command == Command::rewrite && !planPath.empty()) {
        if (const std::optional<int> status = readPlan(planPath, plan)) {
            return status;
        }
        options.plan = &plan.plan;
    }
    if (options.command == Command::undo) {
        return readJournal(journalPath, journal);
    }
    return std::nullopt;
}

// A plan names its models, each opened as it is written: there is nothing to walk, and an option
// of the walk given with it is a usage error.
void excludeWalkOptions(CLI::App& rewrite, CLI::Option& plan)
{
    for (const char* walking : {"--null", "--follow", "--hidden", "--exclude", "--archives"}) {
        plan.excludes(rewrite.get_option(walking));
    }
}

// Puts back the recorded tables, newest first: a model recorded twice gets back the table it had
// before the first. The exit status.
int runUndo(const JournalReading& journal, BatchJob& job, StandardReport& report)
{
    for (auto record = journal.records.rbegin(); record != journal.records.rend(); ++record) {
        if (!job.undo(*record)) {
            break;
        }
    }
    report.finish();
    const int status = job.finish();
    if (caughtInterrupt() != 0) {
        endByInterrupt(caughtInterrupt());
    }
    return status;
}

// The number of models the paths lead to, for the progress bar: the tree is walked once more, its
// directories listed and no model read. An interrupt stops the count.
std::uint64_t countModels(const std::vector<std::string>& paths, const WalkOptions& walkOptions, bool enterArchives)
{
    ModelCount count;
    DiskModelFile archiveFile;
    ModelWalk walk(file_system::disk(), walkOptions);
    ArchiveWalk archives(count, archiveFile, walkOptions, enterArchives);
    for (const std::string& path : paths) {
        if (!archives.walkGiven(walk, path, true)) {
            break;
        }
    }
    return count.count;
}

int run(int argc, char* argv[])
{
    CLI::App app{"Lists, checks and rewrites the skin names stored in MD2 models, across whole trees.",
                 "pathmend-batch"};
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", "pathmend-batch " PATHMEND_VERSION);
    // Options start with "-" everywhere: on Windows CLI11 would also take "/name" for one, which
    // is a path here.
    app.allow_windows_style_options(false);
    app.footer("Each PATH is a model file or a directory (walked for *.md2 in any letter case); - reads paths "
               "from standard input.\nExit status: 0 all well, 1 a model refused or failed (check: a skin not "
               "found), 2 usage error.");
    std::vector<std::string> paths;
    bool json = false;
    bool nulSeparated = false;
    bool dryRun = false;
    std::vector<std::string> bases;
    WalkOptions walkOptions;
    const auto addPaths = [&paths, &nulSeparated, &walkOptions](CLI::App* command) {
        command->add_option("PATH", paths, "Model files or directories; - reads paths from standard input")
            ->type_name("");
        command->add_flag("-0,--null", nulSeparated,
                          "Paths from standard input end with NUL bytes (as find -print0 writes them), not lines");
        command->add_flag("--follow", walkOptions.followLinks, "Follows symbolic links inside the directories walked");
        command->add_flag("--hidden", walkOptions.hidden, "Walks files and directories whose name starts with .");
        command->add_option("--exclude", walkOptions.excludes,
                            "Passes over files and directories whose name (or path below PATH, if GLOB holds a /) "
                            "matches GLOB; repeat for more")
            ->type_name("GLOB")
            ->allow_extra_args(false);
    };

    CLI::App* list = app.add_subcommand("list", "One line per skin: PATH<TAB>N<TAB>NAME");
    list->add_flag("--json", json, "One JSON object per model per line");
    unsigned jobs = defaultJobs();
    const auto addJobs = [&jobs](CLI::App* command) {
        command->add_option("-j,--jobs", jobs, "Models read at once, by this many threads (default: one per core)")
            ->type_name("N")
            ->check(CLI::Range(1U, 1024U));
    };
    addJobs(list);
    addPaths(list);

    CLI::App* check = app.add_subcommand("check", "Whether each skin's image is there under a base directory");
    check->add_option("--base", bases,
                      "A directory (its archives first, then its files) or an archive images are looked for in; "
                      "repeat for more, tried in order")
        ->required()
        ->allow_extra_args(false);
    CLI::Option* checkJson = check->add_flag("--json", json, "One JSON object per model per line");
    bool printPlan = false;
    check->add_flag("--plan", printPlan,
                    "Prints PATH<TAB>N<TAB>OLD<TAB>NEW, the rename that makes each case, ext or slashes skin found, "
                    "for rewrite --plan; nothing for the others")
        ->excludes(checkJson);
    addJobs(check);
    addPaths(check);

    CLI::App* rewrite = app.add_subcommand(
        "rewrite", "Rewrites the skin names by the rules given, in their order, or as a plan says (--plan)");
    RuleOptions ruleOptions;
    std::vector<std::string> stripValues;
    std::vector<std::string> replaceValues;
    std::vector<std::string> extensionValues;
    std::vector<std::string> setValues;
    ruleOptions.stripPrefix = rewrite->add_option("--strip-prefix", stripValues, "Removes TEXT from the start (ASCII case ignored)")
                                  ->type_name("TEXT")
                                  ->allow_extra_args(false);
    ruleOptions.replace = rewrite->add_option("--replace", replaceValues, "Replaces every OLD with NEW")
                              ->type_name("OLD=NEW")
                              ->allow_extra_args(false);
    ruleOptions.slashes = rewrite->add_flag("--slashes")->description("Turns backslashes into slashes");
    ruleOptions.lower = rewrite->add_flag("--lower")->description("Lower-cases ASCII letters");
    ruleOptions.extension = rewrite->add_option("--ext", extensionValues, "Gives the last component the extension EXT")
                                ->type_name("EXT")
                                ->allow_extra_args(false);
    ruleOptions.set = rewrite->add_option("--set", setValues, "Gives skin N the name NAME (one model only)")
                          ->type_name("N=NAME")
                          ->allow_extra_args(false);
    bool enterArchives = false;
    rewrite->add_flag("--archives", enterArchives,
                      "Rewrites inside the archives met in the directories walked too (a pak; never a zip)");
    rewrite->add_flag("--dry-run", dryRun, "Prints PATH<TAB>N<TAB>OLD<TAB>NEW for each change and writes nothing");
    std::string journalPath;
    bool noJournal = false;
    CLI::Option* undoFile = rewrite->add_option("--undo", journalPath, "Writes the undo journal to FILE (a new file)")
                                ->type_name("FILE")
                                ->allow_extra_args(false);
    rewrite->add_flag("--no-undo", noJournal, "Writes no undo journal")->excludes(undoFile);
    std::string planPath;
    CLI::Option* planOption
        = rewrite->add_option("--plan", planPath,
                              "Makes the renames of a plan: lines PATH<TAB>N<TAB>OLD<TAB>NEW as --dry-run and check "
                              "--plan print them (- reads standard input); no rules, no PATH")
              ->type_name("FILE")
              ->allow_extra_args(false);
    addPaths(rewrite);
    excludeWalkOptions(*rewrite, *planOption);

    CLI::App* undo = app.add_subcommand("undo", "Puts back the old skin tables an undo journal records");
    std::string undoJournal;
    undo->add_option("JOURNAL", undoJournal, "The journal a rewrite wrote")->required()->type_name("");
    undo->add_flag("--dry-run", dryRun, "Counts the models that would be restored and writes nothing");

    // On Windows the arguments come from the wide command line, in UTF-8, with unquoted wildcards
    // expanded; CLI11 is handed them as an argument vector.
    std::vector<std::string> arguments = programArguments(argc, argv);
    std::vector<std::string> afterDashes;
    if (const std::optional<int> status = prepareArguments(arguments, afterDashes)) {
        return *status;
    }
    std::vector<const char*> vector;
    vector.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        vector.push_back(argument.c_str());
    }

    BatchOptions options;
    try {
        app.parse(static_cast<int>(vector.size()), vector.data());
        paths.insert(paths.end(), afterDashes.begin(), afterDashes.end());
        const bool planGiven = app.got_subcommand(rewrite) && planOption->count() > 0;
        if (paths.empty() && !app.got_subcommand(undo) && !planGiven) {
            return usageError("PATH is required");
        }
        if (app.got_subcommand(check)) {
            options.command = Command::check;
            if (const std::optional<int> status = resolveBases(bases)) {
                return *status;
            }
        } else if (app.got_subcommand(undo)) {
            options.command = Command::undo;
        } else if (app.got_subcommand(rewrite)) {
            options.command = Command::rewrite;
            options.rules = rulesInOrder(*rewrite, ruleOptions);
            if (const std::optional<int> status = checkRules(options.rules, paths, planGiven ? &planPath : nullptr)) {
                return *status;
            }
        }
    } catch (const CLI::ParseError& error) {
        return parseFailure(app, error, arguments);
    }
    options.json = json;
    options.dryRun = dryRun;
    options.bases = bases;
    options.printPlan = printPlan;

    // The whole plan or journal is read and checked before any model is touched.
    PlanReading plan;
    JournalReading journal;
    if (const std::optional<int> status = readInputs(planPath, plan, undoJournal, journal, options)) {
        return *status;
    }

    catchInterrupts();
    StandardReport report;
    StandardServices services;
    if (options.command == Command::rewrite && !options.dryRun && !noJournal) {
        const bool named = !journalPath.empty();
        if (!named) {
            journalPath = defaultJournalPath(std::time(nullptr));
            if (journalPath.empty()) {
                return usageError("no place for the undo journal (HOME is not set): give --undo FILE or --no-undo");
            }
        }
        services.keepJournal(std::make_unique<DiskUndoJournal>(journalPath, !named));
    }
    BatchJob job(options, report, services, file_system::disk());
    // With more than one job, list and check read the models on worker threads, each with its
    // own model file; the words still come out in the walk's order. Paths from standard input
    // are taken one at a time, each model's words sent before the next path is read, so that a
    // slow writer of paths sees each result at once.
    const bool fromInput = std::find(paths.begin(), paths.end(), "-") != paths.end();
    std::unique_ptr<ParallelRun> parallel;
    if (jobs > 1 && runsInParallel(options) && !fromInput) {
        parallel = std::make_unique<ParallelRun>(jobs, options, job, report, file_system::disk(),
                                                 [] { return std::make_unique<ReadingServices>(); });
    }
    ModelVisitor& visitor = parallel ? static_cast<ModelVisitor&>(*parallel) : job;
    // Archives are walked into as the game reads them; a rewrite enters those met in a directory
    // only when asked.
    const bool enterArchivesMet = options.command != Command::rewrite || enterArchives;
    DiskModelFile archiveFile;
    if (options.command == Command::undo) {
        return runUndo(journal, job, report);
    }
    // Paths from standard input come one by one, so only a run without them knows its total.
    if (report.showsProgress() && options.plan != nullptr) {
        report.setTotal(options.plan->models.size());
    } else if (report.showsProgress() && std::find(paths.begin(), paths.end(), "-") == paths.end()) {
        report.setTotal(countModels(paths, walkOptions, enterArchivesMet));
    }
    ModelWalk walk(file_system::disk(), walkOptions);
    ArchiveWalk archiveWalk(visitor, archiveFile, walkOptions, enterArchivesMet);
    if (options.plan != nullptr) {
        static_cast<void>(walkPlan(*options.plan, walk, archiveWalk, job));
    }
    for (const std::string& path : paths) {
        // The models of the paths read so far are written before the run waits for more paths,
        // so that their messages come as they would one by one.
        const bool goOn = path == "-" ? walkStandardInput(walk, archiveWalk, nulSeparated, [&job] { job.flushWrites(); })
                                      : archiveWalk.walkGiven(walk, path, true);
        if (!goOn) {
            break;
        }
    }
    if (parallel) {
        parallel->finish();
        parallel.reset();
    }
    report.finish();
    const int status = job.finish();
    if (services.journal() != nullptr && !services.journal()->path().empty()) {
        report.message(undoLine(services.journal()->path()));
    }
    if (caughtInterrupt() != 0) {
        endByInterrupt(caughtInterrupt());
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    setUpProcess();
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        // Memory ran out, or the like: no model is half written, as each write-back ends before
        // the next model is read.
        writeStandardErrorText(std::string("ERROR: ") + failure.what() + "\n");
        return 1;
    } catch (...) {
        return 1;
    }
}
