// A list or check run spread over worker threads: the walk hands the models over in pieces, each
// worker reads its models and words their results as a serial run would, and the words are sent
// on in the walk's order, so the output is byte for byte that of the serial run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/batch_job.h"

namespace pathmend::batch {

// The commands a parallel run serves: those that read models and write none.
bool runsInParallel(const BatchOptions& options);

class ParallelRun final : public ModelVisitor {
public:
    // Each worker gets its own services (its own model file), from `makeServices`, and its own job
    // over `files`; `lead` is the run's own job, which sends the words, keeps the tally, handles
    // what no worker did and writes the summary. `threads` workers, at least 1.
    ParallelRun(unsigned threads, const BatchOptions& options, BatchJob& lead, BatchReport& report,
                file_system::FileSystem& files, const std::function<std::unique_ptr<BatchServices>()>& makeServices);
    ~ParallelRun() override;
    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;
    ParallelRun(ParallelRun&&) = delete;
    ParallelRun& operator=(ParallelRun&&) = delete;

    bool model(const std::string& path) override;
    // Read later, on another thread: opened by its path, the place being gone by then.
    bool listedModel(const std::string& path, const file_system::Identity& listed,
                     const file_system::EntryPlace& place) override;
    void problem(const std::string& path, std::string_view reason) override;
    // Waits for every model handed over and sends the rest of the words; then the lead's tally
    // counts the whole run. Call before the lead's finish().
    void finish();

    // Models per piece handed to a worker, and the results a worker holds for one piece before
    // it leaves the rest of the piece to the lead: memory stays bounded whatever the models hold.
    static constexpr std::size_t kPieceModels = 32;
    static constexpr std::size_t kPieceBytes = std::size_t{256} * 1024;

private:
    struct Piece;
    struct Worker;

    void work(Worker& worker);
    void handOver();
    // Sends the words of the finished pieces from the head of the order on; with `wait`, of all
    // of them, waiting for each. False once the run is to stop (an interrupt).
    bool sendFinished(bool wait);
    bool sendHead(bool wait);
    // Sends one piece's words, handing the models its worker left to the lead; false when the
    // run is to stop.
    bool send(Piece& piece);
    // No more pieces are taken; those waiting count as finished, with nothing done.
    void stop();

    BatchJob& lead_;
    BatchReport& report_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable workToDo_;
    std::condition_variable pieceDone_;
    std::deque<std::shared_ptr<Piece>> order_;   // pieces in walk order, until their words are sent
    std::deque<std::shared_ptr<Piece>> waiting_; // pieces no worker has taken yet
    bool closing_ = false;
    bool stopped_ = false;

    std::shared_ptr<Piece> filling_; // the piece the walk adds to
    std::uint64_t models_ = 0;       // models handled by workers whose words were sent
};

} // namespace pathmend::batch
