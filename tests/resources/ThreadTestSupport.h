#pragma once
// Puts the class-wide worker state back between tests.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/services/Platform.h"
#include "engine/services/ThreadPool.h"
#include "engine/services/Timer.h"
#include "resources/NApp0.h"
#include "resources/NThread.h"
#include "resources/ResetForTests.h"

// Waits until pred holds; gives up after a generous deadline so a fault fails the test
// instead of hanging it. Passing never depends on how fast the machine is.
template <class Pred>
bool WaitUntil(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class WorkerStateTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        VR::NThread::Dispose();
        EXPECT_TRUE(WaitUntil([] { return VR::NThread::_numThreads.load() == 0; }));
        Engine::ThreadPool::Default().WaitIdle();
        Reset();
    }
    static void Reset() {
        QX::ResetForTests();
        Engine::Platform::SetProcessorCountOverride(std::nullopt);
    }
    Engine::ManualTimers timers;  // no real timer threads in these tests
};
