/*
 * Checks the static state of the worker class: the thread limit worked out by Init, and the queue
 * of actions for the main thread that Update empties. The tests drive Update and the timers by
 * hand, so nothing depends on real time. Init needs F_codeModel and the processor count set
 * beforehand, and Dispose undoes it but leaves waiting main-thread actions alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ThreadTestSupport.h"
#include "engine/services/Log.h"

using VR::NL_Thread;
using VR::NThread;

using NThreadInit = WorkerStateTest;

TEST_F(NThreadInit, LimitFollowsProcessorCountAndCodeModel) {
    struct Case {
        int processors;
        int codeModel;
        int limit;
    };
    // The limit is the processor count less two, but at least 1: 8 gives 6, and 3 gives 1. Code
    // model 2 holds it at 1 whatever the count, even with 64.
    const Case cases[] = {
        // clang-format off
        {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 2}, {8, 0, 6}, {16, 1, 14},
        {1, 2, 1}, {4, 2, 1}, {8, 2, 1}, {64, 2, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        Engine::ScopedLogCapture log;
        Engine::Platform::SetProcessorCountOverride(c.processors);
        // The value is copied into the function, which therefore does not depend on the loop
        // variable.
        QX::NApp0::F_codeModel = [m = c.codeModel] { return m; };
        NThread::Init();
        EXPECT_EQ(NThread::_maxThreads.load(), c.limit) << c.processors << " processors, model " << c.codeModel;
        EXPECT_TRUE(log->Contains(Engine::LogLevel::Info, "NThread.MaxThreads=" + std::to_string(c.limit)));
        NThread::Dispose();
    }
}

TEST_F(NThreadInit, WithoutCodeModelFailsAfterStartingTheInputOutputGroup) {
    EXPECT_THROW(NThread::Init(), std::logic_error);
    // The failure leaves a half-started state: the group exists although Init threw, so Dispose is
    // still needed and must cope with it.
    EXPECT_NE(NL_Thread::IOGroup(), nullptr);
    EXPECT_EQ(NThread::_maxThreads.load(), 1);
    NThread::Dispose();
    EXPECT_EQ(NL_Thread::IOGroup(), nullptr);
}

TEST_F(NThreadInit, InitAgainReplacesTheTimerAndGroup) {
    QX::NApp0::F_codeModel = [] { return 0; };
    NThread::Init();
    auto first = NL_Thread::IOGroup();
    NThread::Init();
    EXPECT_NE(NL_Thread::IOGroup(), first);
    // Two would mean that the timer of the first Init was still running beside the new one.
    EXPECT_EQ(timers.ActiveCount(), 1u);
}

using MainThreadQueue = WorkerStateTest;

TEST_F(MainThreadQueue, RunsInPostingOrderIncludingActionsPostedMeanwhile) {
    std::vector<int> order;
    NThread::RunOnMainThread([&] {
        order.push_back(1);
        // Posted while Update is running, so it joins the end of the queue, behind 2, and still
        // runs in the same call.
        NThread::RunOnMainThread([&] { order.push_back(3); });
    });
    NThread::RunOnMainThread(nullptr);  // skipped
    NThread::RunOnMainThread([&] { order.push_back(2); });
    NThread::Update();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(NThread::_mainActions.Count(), 0u);
}

TEST_F(MainThreadQueue, FailureReachesTheCallerAndLeavesTheRestQueued) {
    std::vector<int> order;
    NThread::RunOnMainThread([&] { order.push_back(1); });
    NThread::RunOnMainThread([] { throw std::runtime_error("boom"); });
    NThread::RunOnMainThread([&] { order.push_back(3); });
    NThread::Run([&] { order.push_back(99); });  // the feed phase must not run in the failed call

    Engine::ScopedLogCapture log;
    EXPECT_THROW(NThread::Update(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // Three were posted, the first ran and the failing one was taken out before it threw, so only
    // the last remains. The failure is therefore not repeated by the next Update.
    EXPECT_EQ(NThread::_mainActions.Count(), 1u);
    EXPECT_EQ(NThread::_actions.Count(), 1u);
    EXPECT_EQ(NThread::_numThreads.load(), 0);
    EXPECT_TRUE(log->Entries().empty());  // nothing is logged for a main-thread failure

    // Removes the worker action, leaving the second Update nothing but the main-thread one.
    NThread::_actions.Clear();
    NThread::Update();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(MainThreadQueue, ClearMainActionDropsWhatWaits) {
    int ran = 0;
    NThread::RunOnMainThread([&] { ++ran; });
    NThread::RunOnMainThread([&] { ++ran; });
    // A temporary object is enough, because the queue it clears is static and shared.
    NThread().ClearMainAction();
    NThread::Update();
    EXPECT_EQ(ran, 0);
}

TEST_F(MainThreadQueue, DisposeKeepsBothQueues) {
    QX::NApp0::F_codeModel = [] { return 2; };
    NThread::Init();
    NThread::RunOnMainThread([] {});
    NThread::Dispose();
    EXPECT_EQ(NThread::_mainActions.Count(), 1u);
    EXPECT_EQ(NThread::_maxThreads.load(), 1);
}

TEST_F(MainThreadQueue, EmptyWorkerActionsAreRefused) {
    // Unlike the main-thread queue, which skips an empty action, this one refuses it when it is
    // posted.
    EXPECT_THROW(NThread::Run(nullptr), std::invalid_argument);
    EXPECT_EQ(NThread::_actions.Count(), 0u);
}

TEST_F(MainThreadQueue, RunIOWithoutGroupIsDroppedSilently) {
    Engine::ScopedLogCapture log;
    bool ran = false;
    NL_Thread::RunIO([&] { ran = true; });
    // Five seconds of test time pass, so an action that was merely delayed would have shown
    // itself.
    timers.Advance(Engine::Milliseconds(5000));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log->Entries().empty());
    EXPECT_EQ(NL_Thread::IOGroup(), nullptr);
}
