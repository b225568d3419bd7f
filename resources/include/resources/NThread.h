#pragma once
// Background work and the way back to the main thread.
//
//   NThread         a class-wide worker pool fed once per frame by Update, with a limit on how
//                   many workers run at once, and the main-thread queue that Update runs first.
//   NL_Thread       a second, independent group for input and output work, fed by a periodic
//                   timer on the timer's own thread (first tick 1000 ms after Init, then every
//                   50 ms), at most two workers.
//   NL_ThreadGroup  that group: a queue, a worker limit and a count of running workers.
//
// Worker code never touches engine objects: it posts to the main thread with RunOnMainThread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/services/Timer.h"
#include "resources/ActionQueue.h"
#include "resources/detail/ClassWide.h"

namespace VR {

class NThread {
public:
    NThread() = default;

    // Starts NL_Thread, then sets the worker limit from the code model and the processor
    // count and logs it. Throws std::logic_error when NApp0.F_codeModel is not set (after
    // NL_Thread has started).
    static void Init();
    // Main thread, once per frame: runs the main-thread actions, then feeds the workers.
    // A failing main-thread action ends the call with its failure; the rest stay queued.
    static void Update();
    // Any thread. Throws std::invalid_argument for an empty action.
    static void Run(Action a);
    // Any thread. An empty action is skipped when the queue is run.
    static void RunOnMainThread(Action action);
    // Drops every action waiting for the main thread.
    void ClearMainAction();
    // Stops the input/output group only; both queues and the limit stay.
    static void Dispose();

    static std::atomic<std::int32_t> _maxThreads;
    static std::atomic<std::int32_t> _numThreads;
    static ActionQueue _actions;
    static ActionQueue _mainActions;

private:
    static void RunAction(Action action);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::atomic<std::int32_t> NThread::_maxThreads = QX::detail::ClassWide<&NThread::_maxThreads>(1);
inline std::atomic<std::int32_t> NThread::_numThreads = QX::detail::ClassWide<&NThread::_numThreads>(0);
inline ActionQueue NThread::_actions = QX::detail::ClassWide<&NThread::_actions>();
inline ActionQueue NThread::_mainActions = QX::detail::ClassWide<&NThread::_mainActions>();

// A plain object or a shared one. Owned by a shared_ptr, each running worker holds the group,
// so dropping it does not wait. Owned otherwise (on the stack, as a member, with new), the
// destructor drops the waiting actions and waits for the running workers to finish theirs; an
// action of the group must then not destroy the group.
class NL_ThreadGroup : public std::enable_shared_from_this<NL_ThreadGroup> {
public:
    explicit NL_ThreadGroup(std::int32_t maxThreadNum) : _maxThreads(maxThreadNum) {}
    ~NL_ThreadGroup();
    NL_ThreadGroup(const NL_ThreadGroup&) = delete;
    NL_ThreadGroup& operator=(const NL_ThreadGroup&) = delete;

    // Any thread. Throws std::invalid_argument for an empty action.
    void Run(Action a);
    // Hands waiting actions to the thread pool within the limit. Every worker of the group
    // drains the queue before it ends.
    void Update();
    // Drops the waiting actions; running workers finish their current action.
    void Dispose();

    const std::int32_t _maxThreads;
    std::atomic<std::int32_t> _numThreads{0};
    ActionQueue _actions;

private:
    std::optional<Action> GetData() { return _actions.TryTake(); }
    void RunAction(Action action);

    std::mutex _doneLock;  // taken by a worker's last decrement, so the destructor can wait for it
    std::condition_variable _done;
};

class NL_Thread {
public:
    NL_Thread() = default;

    // Creates the group and its timer. A group already running is disposed first.
    static void Init();
    // Any thread: hands the action to the group; dropped silently when there is no group.
    static void RunIO(Action ac);
    // Stops the timer (no further ticks) and the group. Nothing happens when stopped.
    static void Dispose();

    // The running group, or null before Init and after Dispose.
    static std::shared_ptr<NL_ThreadGroup> IOGroup();

    static constexpr Engine::Milliseconds FirstTick{1000};
    static constexpr Engine::Milliseconds TickPeriod{50};

private:
    static void Timer_Run(void* e);

    static inline std::mutex _lock;  // guards _timer and _ioThread (Init and Dispose swap them)
    static std::unique_ptr<Engine::PeriodicTimer> _timer;
    static std::shared_ptr<NL_ThreadGroup> _ioThread;
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::unique_ptr<Engine::PeriodicTimer> NL_Thread::_timer = QX::detail::ClassWide<&NL_Thread::_timer>();
inline std::shared_ptr<NL_ThreadGroup> NL_Thread::_ioThread = QX::detail::ClassWide<&NL_Thread::_ioThread>();

namespace detail {
// Tests stop the input/output group and its timer after the update, before the queues and the
// limit go back.
inline const QX::detail::ResetStop ioGroupStop{QX::detail::ResetStage::Workers, &NL_Thread::Dispose};
}  // namespace detail

}  // namespace VR
