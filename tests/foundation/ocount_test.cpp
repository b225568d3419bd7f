/*
 * Checks how a counter turns Add calls into callbacks. Each Add raises the count, reports it to
 * the step callback, then runs the end callback if the count is at or past the target. Both
 * callbacks can reach the counter and change it while an Add is under way. The Run tests hand a
 * shared counter to members that add at once or later, and the last test swaps a callback while it
 * runs. Locals captured by reference record what ran and in what order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/OCount.h"

using Tarvex::Collections::OCount;

TEST(OCount, ReportsEachStepAndEndsOnTheTargetAndAfter) {
    std::vector<int> events;  // step counts, and 0 for each end
    OCount counter(3, [&] { events.push_back(0); });
    counter.OnCountAdd = [&](int n) { events.push_back(n); };
    // The third Add reports 3 and then the end. The fourth reports 4 and ends again, because the
    // end test is at or past the target, not equal to it.
    for (int i = 0; i < 4; ++i) counter.Add();
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3, 0, 4, 0}));
    EXPECT_EQ(counter.CNum(), 4);
}

TEST(OCount, TargetZeroWaitsForTheFirstAddAndNoCallbacksIsFine) {
    int ends = 0;
    OCount zero(0, [&] { ++ends; });
    EXPECT_EQ(ends, 0);
    zero.Add();
    EXPECT_EQ(ends, 1);

    OCount bare(2);
    bare.Add();
    bare.Add();
    EXPECT_EQ(bare.CNum(), 2);
}

TEST(OCount, EndTestReadsTheCountLeftByTheStepCallback) {
    int ends = 0;
    OCount counter(2, [&] { ++ends; });
    counter.OnCountAdd = [&](int n) {
        // Without this test each step would start another Add without end. The outer Add makes the
        // count 1, the inner one makes it 2 and ends once; the outer end test then reads 2, not
        // its own 1, and ends again.
        if (n == 1) counter.Add();
    };
    counter.Add();
    EXPECT_EQ(counter.CNum(), 2);
    EXPECT_EQ(ends, 2) << "once inside the inner Add, once more back in the outer one";
}

TEST(OCount, RunWithMembersThatFinishAtOnce) {
    std::vector<std::string> order;
    OCount::Run([&] { order.push_back("end"); }, {[&](const std::shared_ptr<OCount>& c) {
                                                      order.push_back("a");
                                                      c->Add();
                                                  },
                                                  [&](const std::shared_ptr<OCount>& c) {
                                                      order.push_back("b");
                                                      c->Add();
                                                      // The last Add runs the end callback before it
                                                      // returns, so "end" lands ahead of this entry.
                                                      order.push_back("b done");
                                                  }});
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "end", "b done"}));
}

TEST(OCount, RunWithMembersThatFinishLater) {
    std::vector<std::shared_ptr<OCount>> kept;
    int ends = 0;
    auto keep = [&](const std::shared_ptr<OCount>& c) { kept.push_back(c); };
    OCount::Run([&] { ++ends; }, {keep, keep, keep});
    EXPECT_EQ(ends, 0);
    kept[2]->Add();
    kept[0]->Add();
    EXPECT_EQ(ends, 0);
    kept[1]->Add();
    EXPECT_EQ(ends, 1);
}

TEST(OCount, RunWithNoMembersCallsNothingAndAnEmptyMemberStopsTheRest) {
    int ends = 0;
    OCount::Run([&] { ++ends; }, {});
    EXPECT_EQ(ends, 0);

    bool third = false;
    // The first member adds once, which is short of the three members given, and calling the empty
    // one throws before the third is reached.
    EXPECT_THROW(OCount::Run([&] { ++ends; }, {[](const std::shared_ptr<OCount>& c) { c->Add(); }, nullptr,
                                               [&](const std::shared_ptr<OCount>&) { third = true; }}),
                 std::bad_function_call);
    EXPECT_FALSE(third);
    EXPECT_EQ(ends, 0);
}

namespace {
// Notes in `destroyed` when the last copy of the callback that holds it goes.
struct LifeMark {
    bool* destroyed;
    ~LifeMark() { *destroyed = true; }
};
}  // namespace

TEST(OCount, CallbackThatClearsOrReplacesItselfRunsToItsEnd) {
    struct Case {
        const char* name;
        bool replace;      // else clear
        bool endCallback;  // else the step callback
    };
    for (const Case& c : {Case{"clear end", false, true}, Case{"replace end", true, true},
                          Case{"clear step", false, false}, Case{"replace step", true, false}}) {
        bool destroyed = false, aliveAfterSwap = false, replacementRan = false;
        // Built in place, since a temporary LifeMark would set the flag from its own destructor.
        auto mark = std::make_shared<LifeMark>(&destroyed);
        OCount counter(1);
        auto swap = [&] {
            if (c.endCallback)
                counter.OnCountEnd = c.replace ? std::function<void()>([&] { replacementRan = true; }) : nullptr;
            else
                counter.OnCountAdd =
                    c.replace ? std::function<void(int)>([&](int) { replacementRan = true; }) : nullptr;
        };
        if (c.endCallback) {
            counter.OnCountEnd = [&, mark] {
                swap();
                aliveAfterSwap = !destroyed && mark->destroyed == &destroyed;
            };
        } else {
            counter.OnCountAdd = [&, mark](int) {
                swap();
                aliveAfterSwap = !destroyed && mark->destroyed == &destroyed;
            };
        }
        // Leaves the stored callback as the sole owner of the mark, so the flag shows exactly when
        // that callback is destroyed.
        mark.reset();
        counter.Add();
        EXPECT_TRUE(aliveAfterSwap) << c.name << ": the running callback was destroyed under it";
        EXPECT_TRUE(destroyed) << c.name << ": the old callback is let go once it has run";
        EXPECT_FALSE(replacementRan) << c.name;
        counter.Add();
        EXPECT_EQ(replacementRan, c.replace) << c.name << ": the new callback serves the next step";
    }
}
