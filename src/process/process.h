// Setting up the process before anything is written or read (one call from main), and holding
// back the signals that would end it while the model file is being rewritten.
#pragma once

namespace pathmend {

// - A reader that goes away, or a file size limit, must not end the run: a failed write to
//   standard output is ignored, and a failed write-back of the model is reported.
// - Standard input, output and error are made sure to be open (on the null device when they were
//   closed), so that no file the program opens later can take their place.
// - When standard input or output is a terminal, the character set is taken from the
//   environment, for the line editor and for what the terminal is sent; a redirected run passes
//   bytes as they are and needs none.
void setUpProcess();

// While the skin table is rewritten, a signal that would end or stop the process (interrupt,
// terminate, hang-up, quit, the terminal stops, alarms, limits, the user and real-time signals:
// every one but those a fault of the program raises) must not cut the table in two. A platform provides the pair below: the first holds such signals back, the second lets
// them through again, and one that arrived in between then takes its usual effect (ending the
// process with the status a shell reports as 128 + its number, or stopping it). A signal that
// cannot be caught or held (SIGKILL) still ends the process at once. The pair is not nested (HeldEndingSignals below is).
void holdEndingSignals();
void releaseEndingSignals();

// For a thread that opens and closes many files of its own while others do the same: gives it a
// table of open files of its own (a copy of the process's as it is now), so that its opens and
// closes do not wait for the other threads' at the one table's lock. Only files the thread opens
// itself, after the call, may be used in it that another thread did not have before. Linux only
// (unshare(2)); elsewhere, and when the system refuses, nothing changes.
void useOwnFileTable();

// Holds the ending signals for as long as it lives. One made while another lives (a batch of
// write-backs held as a whole, each write-back holding them too) changes nothing: the signals
// are let through when the outermost ends.
class HeldEndingSignals {
public:
    HeldEndingSignals()
    {
        if (depth()++ == 0) {
            holdEndingSignals();
        }
    }
    ~HeldEndingSignals()
    {
        if (--depth() == 0) {
            releaseEndingSignals();
        }
    }
    HeldEndingSignals(const HeldEndingSignals&) = delete;
    HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;
    HeldEndingSignals(HeldEndingSignals&&) = delete;
    HeldEndingSignals& operator=(HeldEndingSignals&&) = delete;

private:
    // The signal mask is each thread's own, and so is the count of holds.
    static int& depth()
    {
        thread_local int holds = 0;
        return holds;
    }
};

} // namespace pathmend
