/*
 * Drives the thread pool through blocked, throwing and still queued jobs, using latches and atomic
 * counters to observe the workers without sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "engine/services/Log.h"
#include "engine/services/ThreadPool.h"

TEST(ThreadPool, GrowsWhenEveryThreadIsBlocked) {
    Engine::ThreadPool pool(1, 8);
    std::latch allStarted(4);
    // Holds all four jobs at once, so none can finish and free its thread for another.
    std::latch release(1);
    for (int i = 0; i < 4; ++i)
        pool.Queue([&] {
            allStarted.count_down();
            release.wait();
        });
    allStarted.wait();  // would hang if the pool did not grow past one thread
    EXPECT_GE(pool.ThreadCount(), 4u);
    release.count_down();
    pool.WaitIdle();
}

TEST(ThreadPool, EscapingFailureIsLoggedAndThePoolGoesOn) {
    Engine::ScopedLogCapture log;
    Engine::ThreadPool pool(1);
    std::atomic<int> ran{0};
    pool.Queue([] { throw std::runtime_error("lost"); });
    // With a pool started at one thread, this job runs only if the failure before it did not stop
    // the queue.
    pool.Queue([&] { ++ran; });
    pool.WaitIdle();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "std::runtime_error: lost"));
}

TEST(ThreadPool, DestructionFinishesQueuedWork) {
    std::atomic<int> ran{0};
    {
        Engine::ThreadPool pool(2);
        for (int i = 0; i < 100; ++i) pool.Queue([&] { ++ran; });
    }
    // The inner scope has closed, so the pool's destructor has already returned.
    EXPECT_EQ(ran.load(), 100);
}
