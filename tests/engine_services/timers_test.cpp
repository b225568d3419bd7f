/*
 * Drives timers with a hand-moved clock, so ticks can be checked to the millisecond without
 * waiting. Each test makes the clock first, starts timers and then advances it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/services/Timer.h"

using Engine::Milliseconds;

TEST(ManualTimers, FirstTickAfterTheDueTimeThenEveryPeriod) {
    Engine::ManualTimers clock;
    std::vector<long> ticks;
    auto timer =
        Engine::Timers::Start([&] { ticks.push_back(clock.Now().count()); }, Milliseconds(1000), Milliseconds(50));
    clock.Advance(Milliseconds(999));
    EXPECT_TRUE(ticks.empty());
    clock.Advance(Milliseconds(1));
    clock.Advance(Milliseconds(120));
    // The clock ends at 1120, yet each callback saw its own due time; 1150 is not reached.
    EXPECT_EQ(ticks, (std::vector<long>{1000, 1050, 1100}));
    timer->Dispose();
    clock.Advance(Milliseconds(1000));
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(clock.ActiveCount(), 0u);
}

TEST(ManualTimers, TicksOfSeveralTimersComeInTimeOrder) {
    Engine::ManualTimers clock;
    std::vector<char> order;
    auto a = Engine::Timers::Start([&] { order.push_back('a'); }, Milliseconds(10), Milliseconds(30));
    auto b = Engine::Timers::Start([&] { order.push_back('b'); }, Milliseconds(20), Milliseconds(30));
    clock.Advance(Milliseconds(70));
    // Timer a is due at 10, 40 and 70, b at 20 and 50; b's next tick at 80 lies past the end.
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'a', 'b', 'a'}));
}

TEST(ManualTimers, DestroyingTheTimerStopsIt) {
    Engine::ManualTimers clock;
    int ticks = 0;
    {
        auto timer = Engine::Timers::Start([&] { ++ticks; }, Milliseconds(0), Milliseconds(10));
        clock.Advance(Milliseconds(5));
    }
    clock.Advance(Milliseconds(100));
    // The tick at 0 came during the first advance; the one due at 10 never comes, because the
    // timer died with its scope.
    EXPECT_EQ(ticks, 1);
}
