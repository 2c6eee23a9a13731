#pragma once
// TovraRunner: runs the solvers of one render one after another on a thread
// of its own, relays stop and abort requests to the solver that is running,
// and hands the join of its run thread to a stopper thread so that a stop
// need not wait for the run to end. A solver that renders on the caller's
// thread renders on the run thread itself; the requests then reach it from
// the thread that makes them.
//
// Engine threads: the run thread, the stopper thread, the image-update
// threads, and any thread while it delivers a solver's or the world's events
// to observers, are "engine threads". A waiting stop called on one of them would wait for
// itself, so it returns at once with a warning instead.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <ox/types.h>

namespace ox::tovra {

class EngineScene;
class PassSolver;
class TovraObserver;

// True when the calling thread renders for the engine (see above).
bool isEngineThread();
// Marks the calling thread as an engine thread for the rest of its life.
void markEngineThread();

class TovraRunner {
public:
    enum : u8 { Running = 0, Stopping = 1, Aborting = 2, Stopped = 3 };

    TovraRunner() = default;
    // Asks for a stop and joins both threads.
    ~TovraRunner();
    TovraRunner(const TovraRunner&) = delete;
    TovraRunner& operator=(const TovraRunner&) = delete;

    // Starts a run over `list`, with `beautySolver` first when it is given and
    // not in the list. False when there is nothing to run (the state stays
    // Stopped) or when called on an engine thread while a run thread exists
    // (joining it there would wait for the caller itself).
    bool start(PassSolver* beautySolver, const std::vector<PassSolver*>& list, EngineScene* scene, u64 sceneHash);

    // The runner side of a stop: raises the stop flag (and the abort flag when
    // `abort`; a raised abort flag stays raised until the next start) and wakes
    // the run thread.
    void requestStop(bool abort);
    // Leaves the join of the run thread to a new stopper thread, after
    // joining the stopper of an earlier stop. On an engine thread an earlier
    // stopper is never joined (it may be joining the caller's run): it already
    // owns the join, so nothing more is needed.
    void handOverJoin();
    // Blocks until the state is Stopped.
    void waitUntilStopped();

    u8 state() const { return state_.load(); }
    bool failed() const { return failed_.load() != 0; }
    bool stopRequested() const { return stopRequested_.load() != 0; }
    bool abortRequested() const { return abortRequested_.load() != 0; }
    u64 sceneHash() const { return sceneHash_; }
    // True on this runner's run thread.
    bool onRunThread() const;

private:
    void run(std::vector<PassSolver*> solvers);
    void setStateAndSignal(u8 state);
    // Hands `solver` the abort and the stop asked for and not yet handed on
    // in this run (each once).
    void relayTo(PassSolver* solver);
    // relayTo the solver rendering on the run thread, if one is.
    void relayToRendering();

    EngineScene* scene_ = nullptr;
    u64 sceneHash_ = 0;
    std::atomic<u8> state_{Stopped};
    std::atomic<u8> stopRequested_{0};
    std::atomic<u8> abortRequested_{0};
    std::atomic<u8> failed_{0};
    std::mutex mutex_; // starting and joining the two threads
    std::thread runThread_;
    std::thread stopperThread_;
    // The run thread sleeps on `wake_` until its solver has finished (the
    // solver wakes it, see PassSolver::wakeOnFinish) or a request is to be
    // relayed; stop requests wake it, and waiting stops sleep on it until the
    // state is Stopped.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    // The solver rendering on the run thread (null: none), guarded by
    // renderingMutex_, which relays hold; recursive, since a relay's events
    // may ask for a stop again.
    std::recursive_mutex renderingMutex_;
    PassSolver* rendering_ = nullptr;
};

} // namespace ox::tovra
