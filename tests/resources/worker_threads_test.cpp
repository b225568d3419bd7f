/*
 * Queues actions on the worker pool and on the timer-fed I/O group, then checks how many run at
 * once, in what order and on which thread. An action waits in a queue until Update, or a timer
 * tick for the I/O group, hands it to a worker. Latches hold workers at known points so that the
 * counts read meanwhile are stable, and WaitUntil covers what other threads finish later. With
 * limit two a pool worker ends after one action, while a single worker and the I/O group's workers
 * go on draining.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "engine/services/Log.h"

using Engine::Milliseconds;
using VR::NL_Thread;
using VR::NThread;

namespace {

// Records which actions ran, in what order, on which thread.
struct Journal {
    std::mutex mutex;  // guards the vectors
    std::vector<int> order;
    // Pushed under the same lock as order, so threads[i] is the thread that ran the action
    // order[i].
    std::vector<std::thread::id> threads;
    void Note(int id) {
        std::lock_guard lock(mutex);
        order.push_back(id);
        threads.push_back(std::this_thread::get_id());
    }
    // Takes the mutex itself, which is not recursive: a caller already holding it must read order
    // directly.
    size_t Size() {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

// An action that notes itself, then blocks until its gate opens.
struct GatedActions {
    // The latches sit behind unique_ptr because std::latch can be neither copied nor moved, which
    // a growing vector needs.
    explicit GatedActions(int n) {
        for (int i = 0; i < n; ++i) gates.push_back(std::make_unique<std::latch>(1));
    }
    // The action notes itself before it blocks, so the journal's size counts started actions, not
    // finished ones. It captures this, so the object must outlive every worker that runs it.
    VR::Action Make(int i) {
        return [this, i] {
            journal.Note(i);
            gates[static_cast<size_t>(i)]->wait();
        };
    }
    // Call once per action: a second count_down would take the latch below zero. Opening before
    // the action starts is fine, as its wait then returns at once.
    void Open(int i) { gates[static_cast<size_t>(i)]->count_down(); }
    std::vector<std::unique_ptr<std::latch>> gates;
    Journal journal;
};

}  // namespace

using WorkerPool = WorkerStateTest;

TEST_F(WorkerPool, LimitTwoHandsOutTwoAndEachItemRunsOneAction) {
    NThread::_maxThreads = 2;
    GatedActions work(5);
    for (int i = 0; i < 5; ++i) NThread::Run(work.Make(i));

    NThread::Update();
    // Read without waiting: the slots are already counted when Update returns, even if neither
    // thread has started its action. Five queued less two handed out leaves three.
    EXPECT_EQ(NThread::_numThreads.load(), 2);
    EXPECT_EQ(NThread::_actions.Count(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return work.journal.Size() == 2; }));

    NThread::Update();  // both slots busy: nothing more is handed out
    EXPECT_EQ(NThread::_actions.Count(), 3u);

    work.Open(0);
    work.Open(1);
    ASSERT_TRUE(WaitUntil([] { return NThread::_numThreads.load() == 0; }));
    EXPECT_EQ(work.journal.Size(), 2u);  // a finished item did not take the next action
    EXPECT_EQ(NThread::_actions.Count(), 3u);

    NThread::Update();
    EXPECT_EQ(NThread::_actions.Count(), 1u);
    work.Open(2);
    work.Open(3);
    ASSERT_TRUE(WaitUntil([] { return NThread::_numThreads.load() == 0; }));
    NThread::Update();
    work.Open(4);
    ASSERT_TRUE(WaitUntil([] { return NThread::_numThreads.load() == 0; }));
    EXPECT_EQ(work.journal.Size(), 5u);
    EXPECT_EQ(NThread::_actions.Count(), 0u);
}

TEST_F(WorkerPool, SingleWorkerDrainsTheQueueInOrder) {
    NThread::_maxThreads = 1;
    Journal journal;
    std::latch gate(1);
    // The gate keeps the worker inside action 0 until the four waiting actions have been counted.
    // Actions 1 to 4 are queued before it opens, so 5 lands behind them and the order is 0 to 5.
    NThread::Run([&] {
        gate.wait();
        journal.Note(0);
        NThread::Run([&] { journal.Note(5); });  // queued while the worker runs
    });
    for (int i = 1; i < 5; ++i) NThread::Run([&, i] { journal.Note(i); });

    NThread::Update();
    EXPECT_EQ(NThread::_numThreads.load(), 1) << "one Update hands out only the first";
    EXPECT_EQ(NThread::_actions.Count(), 4u);
    gate.count_down();
    ASSERT_TRUE(WaitUntil([] { return NThread::_numThreads.load() == 0; }));
    std::lock_guard lock(journal.mutex);
    EXPECT_EQ(journal.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (auto id : journal.threads) EXPECT_EQ(id, journal.threads.front());
}

TEST_F(WorkerPool, FailingActionIsLoggedAndFreesItsSlot) {
    Engine::ScopedLogCapture log;
    NThread::_maxThreads = 1;
    std::atomic<bool> after{false};
    std::latch gate(1);  // holds the failing worker until Update has returned
    NThread::Run([&] {
        gate.wait();
        throw std::runtime_error("disk gone");
    });
    NThread::Run([&] { after = true; });
    NThread::Update();
    gate.count_down();
    ASSERT_TRUE(WaitUntil([] { return NThread::_numThreads.load() == 0; }));
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "std::runtime_error: disk gone"));
    // A single worker normally drains the queue, so the second action still waiting shows that the
    // exception ended the worker's loop as well as the action.
    EXPECT_FALSE(after) << "the failed work item ends; what is queued waits for a later Update";
    EXPECT_EQ(NThread::_actions.Count(), 1u);
    NThread::Update();
    ASSERT_TRUE(WaitUntil([] { return NThread::_numThreads.load() == 0; }));
    EXPECT_TRUE(after);
}

TEST_F(WorkerPool, WorkersReachTheMainThreadThroughTheQueue) {
    NThread::_maxThreads = 2;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> posted{false};
    NThread::Run([&] {
        NThread::RunOnMainThread([&] { ranOn = std::this_thread::get_id(); });
        // Set after the post, so once the test sees it the second Update is sure to find the
        // action queued.
        posted = true;
    });
    NThread::Update();
    ASSERT_TRUE(WaitUntil([&] { return posted.load(); }));
    NThread::Update();
    EXPECT_EQ(ranOn, mainThread);
}

using InputOutputGroup = WorkerStateTest;

TEST_F(InputOutputGroup, IdleForTheFirstSecondThenFedEveryFiftyMilliseconds) {
    NL_Thread::Init();
    auto group = NL_Thread::IOGroup();
    ASSERT_NE(group, nullptr);
    Journal journal;
    NL_Thread::RunIO([&] { journal.Note(1); });

    timers.Advance(Milliseconds(999));
    EXPECT_EQ(group->_actions.Count(), 1u);
    EXPECT_EQ(group->_numThreads.load(), 0);

    timers.Advance(Milliseconds(1));  // the first tick
    // Waiting for the journal alone is not enough: a worker still draining could take action 2
    // itself, and the count of one at 1049 ms would fail.
    ASSERT_TRUE(WaitUntil([&] { return journal.Size() == 1 && group->_numThreads.load() == 0; }));

    NL_Thread::RunIO([&] { journal.Note(2); });
    timers.Advance(Milliseconds(49));
    EXPECT_EQ(group->_actions.Count(), 1u);
    timers.Advance(Milliseconds(1));  // 1050 ms: the next tick
    ASSERT_TRUE(WaitUntil([&] { return journal.Size() == 2; }));
}

TEST_F(InputOutputGroup, BusyWorkersDrainWhatComesAfterThem) {
    NL_Thread::Init();
    auto group = NL_Thread::IOGroup();
    GatedActions work(3);
    NL_Thread::RunIO(work.Make(0));
    NL_Thread::RunIO(work.Make(1));
    timers.Advance(Milliseconds(1000));
    ASSERT_TRUE(WaitUntil([&] { return work.journal.Size() == 2; }));
    EXPECT_EQ(group->_numThreads.load(), 2);

    NL_Thread::RunIO(work.Make(2));
    // Covers the ticks at 1050, 1100, 1150 and 1200 ms.
    timers.Advance(Milliseconds(200));  // ticks come, but both workers are busy
    EXPECT_EQ(group->_actions.Count(), 1u);
    EXPECT_EQ(group->_numThreads.load(), 2);

    // Gate 2 opens first, so action 2 runs straight through when taken. No time is advanced from
    // here on, so no tick can hand it out; only the worker freed from action 0 can pick it up.
    work.Open(2);
    work.Open(0);
    ASSERT_TRUE(WaitUntil([&] { return work.journal.Size() == 3; }));
    {
        std::lock_guard lock(work.journal.mutex);
        const auto& j = work.journal;
        EXPECT_EQ(j.order[2], 2);
        // Actions 0 and 1 start on two threads and may be noted in either order, so look up which
        // entry belongs to action 0.
        const auto threadOfFirst = j.order[0] == 0 ? j.threads[0] : j.threads[1];
        EXPECT_EQ(j.threads[2], threadOfFirst) << "the freed worker found it while draining";
    }
    work.Open(1);
    ASSERT_TRUE(WaitUntil([&] { return group->_numThreads.load() == 0; }));
}

TEST_F(InputOutputGroup, DisposeStopsTicksAndDropsWaitingActions) {
    NL_Thread::Init();
    // Taken before Dispose, since IOGroup returns null afterwards and the group's queue is still
    // to be checked.
    auto group = NL_Thread::IOGroup();
    bool ran = false;
    NL_Thread::RunIO([&] { ran = true; });
    NL_Thread::Dispose();
    EXPECT_EQ(NL_Thread::IOGroup(), nullptr);
    EXPECT_EQ(group->_actions.Count(), 0u);
    EXPECT_EQ(timers.ActiveCount(), 0u);
    timers.Advance(Milliseconds(5000));
    // Lets any worker that a stray tick had started finish first, so that the check of ran would
    // catch it.
    Engine::ThreadPool::Default().WaitIdle();
    EXPECT_FALSE(ran);
    NL_Thread::RunIO([&] { ran = true; });  // after Dispose: dropped
    EXPECT_FALSE(ran);
}

TEST_F(InputOutputGroup, PlainGroupsRunAgainAndWaitForTheirWorkersWhenDestroyed) {
    // On the stack, as a member and made with new: none needs a shared owner.
    struct Holder {
        VR::NL_ThreadGroup group{1};
    };
    for (const char* form : {"stack", "member", "new"}) {
        Journal journal;
        // Declared outside the block because the worker writes it while the group is being
        // destroyed at the block's end.
        std::atomic<bool> lateActionDone{false};
        {
            // One of these three owns the group, depending on form, and destroys it at the end of
            // the block; g only points to it.
            std::optional<VR::NL_ThreadGroup> onStack;
            std::unique_ptr<Holder> holder;
            std::unique_ptr<VR::NL_ThreadGroup> made;
            VR::NL_ThreadGroup* g;
            if (std::string(form) == "stack") {
                g = &onStack.emplace(1);
            } else if (std::string(form) == "member") {
                holder = std::make_unique<Holder>();
                g = &holder->group;
            } else {
                made.reset(new VR::NL_ThreadGroup(1));
                g = made.get();
            }
            g->Run([&] { journal.Note(1); });
            g->Update();
            ASSERT_TRUE(WaitUntil([&] { return journal.Size() == 1 && g->_numThreads.load() == 0; })) << form;
            g->Run([&] { journal.Note(2); });
            g->Update();  // a limit-1 group runs again once its worker has ended
            ASSERT_TRUE(WaitUntil([&] { return journal.Size() == 2; })) << form;
            g->Run([&] {
                // Keeps the action running past the end of the block, so the flag is set in time
                // only if the destructor waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                lateActionDone = true;
            });
            g->Update();
        }  // the destructor waits for the running worker
        EXPECT_TRUE(lateActionDone.load()) << form;
    }
}

TEST(ThreadedTimer, TicksOnItsOwnThreadUntilDisposed) {
    std::atomic<int> ticks{0};
    std::thread::id tickThread;
    std::latch third(1);
    auto timer = Engine::Timers::StartThreaded(
        [&] {
            tickThread = std::this_thread::get_id();
            // Equality matters: ticks go on after the third, and another count_down would take the
            // latch below zero.
            if (++ticks == 3) third.count_down();
        },
        Milliseconds(1), Milliseconds(1));
    third.wait();
    timer->Dispose();
    const int seen = ticks.load();
    // More than three is possible, as the timer keeps ticking between the latch opening and
    // Dispose.
    EXPECT_GE(seen, 3);
    EXPECT_NE(tickThread, std::this_thread::get_id());
    std::this_thread::sleep_for(Milliseconds(5));
    EXPECT_EQ(ticks.load(), seen) << "no tick after Dispose";
}
