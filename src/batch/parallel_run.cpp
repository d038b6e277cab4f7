// The parallel run: pieces of models in walk order, taken by the workers as they come free, and
// their words sent on from the head of the order as soon as the head piece is finished.
#include "batch/parallel_run.h"

#include <algorithm>

#include "process/process.h"

namespace pathmend::batch {

namespace {

// One thing a job said, kept for later.
struct Word {
    bool isMessage = false;
    std::string text;
};

// The words of a worker's job, kept in the order they came instead of being sent.
class RecordingReport final : public BatchReport {
public:
    std::vector<Word>* words = nullptr;
    std::size_t bytes = 0;
    std::size_t modelStart = 0; // the words of the model at hand start here

    void startModel() { modelStart = words->size(); }

    void results(std::string_view text) override { keep(false, text); }
    // Kept words fail only when the lead sends them.
    const OutputFailure& resultsFailure(bool /*sendHeld*/) override { return none_; }
    void message(std::string_view line) override { keep(true, line); }
    void reached(std::uint64_t /*models*/, const std::string& /*path*/) override {}

private:
    OutputFailure none_{};

    void keep(bool isMessage, std::string_view text)
    {
        // What a worker's job says before its first model (of the bases it reads when made) the
        // lead says once for the run.
        if (words == nullptr) {
            return;
        }
        bytes += text.size();
        // Results that follow results of the same model join them: a model's words are sent
        // on by themselves.
        if (!isMessage && words->size() > modelStart && !words->back().isMessage) {
            words->back().text.append(text);
            return;
        }
        words->push_back({isMessage, std::string(text)});
    }
};

} // namespace

bool runsInParallel(const BatchOptions& options)
{
    return options.command == Command::list || options.command == Command::check;
}

struct ParallelRun::Piece {
    struct Item {
        std::string path;
        std::string problem; // for a path the walk could not follow
        bool isProblem = false;
        file_system::Identity listed; // as ModelVisitor::listedModel() has it, or zero
        std::size_t wordsEnd = 0; // its words end here in `words`
        Tally tally;              // what it adds to the counts
    };
    std::vector<Item> items;
    std::size_t done = 0; // items the worker handled, from the first; the lead handles the rest
    std::vector<Word> words;
    bool interrupted = false; // a worker's model met an interrupt
    bool finished = false;
};

struct ParallelRun::Worker {
    std::unique_ptr<BatchServices> services;
    RecordingReport report;
    std::unique_ptr<BatchJob> job;
};

ParallelRun::ParallelRun(unsigned threads, const BatchOptions& options, BatchJob& lead, BatchReport& report,
                         file_system::FileSystem& files, const std::function<std::unique_ptr<BatchServices>()>& makeServices)
    : lead_(lead)
    , report_(report)
{
    const unsigned count = std::max(threads, 1U);
    for (unsigned i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->services = makeServices();
        worker->job = std::make_unique<BatchJob>(options, worker->report, *worker->services, files);
        static_cast<void>(worker->job->takeTally()); // counted once, by the lead
        workers_.push_back(std::move(worker));
    }
    for (const std::unique_ptr<Worker>& worker : workers_) {
        threads_.emplace_back([this, &worker = *worker] { work(worker); });
    }
}

ParallelRun::~ParallelRun()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        for (const std::shared_ptr<Piece>& piece : waiting_) {
            piece->finished = true;
        }
        waiting_.clear();
    }
    workToDo_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void ParallelRun::work(Worker& worker)
{
    // Every file a worker reads it opens and closes itself; with one table for all, the opens
    // and closes of a dozen threads take turns at its lock (on a flat tree with 15 threads, 65%
    // of the run's time went there).
    useOwnFileTable();
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workToDo_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return;
            }
            piece = waiting_.front();
            waiting_.pop_front();
        }
        worker.report.words = &piece->words;
        worker.report.bytes = 0;
        try {
            for (Piece::Item& item : piece->items) {
                // A piece whose results grew large leaves its other models to the lead, which
                // sends their words as it goes.
                if (!item.isProblem && worker.report.bytes >= kPieceBytes) {
                    break;
                }
                worker.report.startModel();
                const bool goOn = item.isProblem || worker.job->listedModel(item.path, item.listed, {});
                item.wordsEnd = piece->words.size();
                item.tally = worker.job->takeTally();
                piece->interrupted = piece->interrupted || item.tally.interrupted;
                ++piece->done;
                if (!goOn) {
                    break;
                }
            }
        } catch (...) {
            // The model at hand is left to the lead, which meets the same trouble in the open;
            // what the worker counted of it is dropped.
            static_cast<void>(worker.job->takeTally());
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            piece->finished = true;
        }
        pieceDone_.notify_all();
    }
}

bool ParallelRun::model(const std::string& path)
{
    return listedModel(path, {}, {});
}

bool ParallelRun::listedModel(const std::string& path, const file_system::Identity& listed,
                              const file_system::EntryPlace& /*place*/)
{
    if (stopped_) {
        return false;
    }
    if (!filling_) {
        filling_ = std::make_shared<Piece>();
    }
    filling_->items.push_back({path, {}, false, listed, 0, {}});
    if (filling_->items.size() >= kPieceModels) {
        handOver();
    }
    return sendFinished(false);
}

void ParallelRun::problem(const std::string& path, std::string_view reason)
{
    if (!filling_) {
        filling_ = std::make_shared<Piece>();
    }
    filling_->items.push_back({path, std::string(reason), true, {}, 0, {}});
}

void ParallelRun::handOver()
{
    if (!filling_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(filling_);
        waiting_.push_back(filling_);
    }
    filling_.reset();
    workToDo_.notify_one();
    // A bounded number of pieces is under way at any time; past it, the walk waits for the head.
    const std::size_t mostUnderWay = 2 * workers_.size() + 2;
    while (order_.size() > mostUnderWay) {
        sendHead(true);
    }
}

bool ParallelRun::sendFinished(bool wait)
{
    while (!order_.empty()) {
        if (!sendHead(wait)) {
            break;
        }
    }
    return !stopped_;
}

// Sends the head piece's words once it is finished (waiting for it when `wait`); false when it
// was not finished and not waited for.
bool ParallelRun::sendHead(bool wait)
{
    std::shared_ptr<Piece> head;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        head = order_.front();
        if (!head->finished && !wait) {
            return false;
        }
        pieceDone_.wait(lock, [&head] { return head->finished; });
        order_.pop_front();
    }
    if (!stopped_ && !send(*head)) {
        stop();
    }
    return true;
}

void ParallelRun::stop()
{
    stopped_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Piece>& piece : waiting_) {
        piece->finished = true;
    }
    waiting_.clear();
}

bool ParallelRun::send(Piece& piece)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < piece.items.size(); ++i) {
        const Piece::Item& item = piece.items[i];
        if (item.isProblem) {
            lead_.problem(item.path, item.problem);
        } else if (i >= piece.done) {
            if (!lead_.listedModel(item.path, item.listed, {})) {
                return false;
            }
        } else {
            // Each model counts as its words are sent, so a run that stops counts what it sent.
            lead_.addTally(item.tally);
            report_.reached(++models_, item.path);
            for (std::size_t w = from; w < item.wordsEnd; ++w) {
                if (piece.words[w].isMessage) {
                    report_.message(piece.words[w].text);
                } else {
                    report_.results(piece.words[w].text);
                }
            }
            // After a failed write of results the run stops, as the serial run does before its
            // next model.
            if (report_.resultsFailure(false).kind != OutputFailure::Kind::none) {
                return false;
            }
        }
        if (i < piece.done) {
            from = item.wordsEnd;
        }
    }
    return !piece.interrupted;
}

void ParallelRun::finish()
{
    handOver();
    sendFinished(true);
}

} // namespace pathmend::batch
