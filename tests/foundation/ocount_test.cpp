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
        if (n == 1) counter.Add();
    };
    counter.Add();
    EXPECT_EQ(counter.CNum(), 2);
    EXPECT_EQ(ends, 2) << "once inside the inner Add, once more back in the outer one";
}

TEST(OCount, RunWithMembersThatFinishAtOnce) {
    std::vector<std::string> order;
    OCount::Run([&] { order.push_back("end"); },
                {[&](const std::shared_ptr<OCount>& c) { order.push_back("a"); c->Add(); },
                 [&](const std::shared_ptr<OCount>& c) { order.push_back("b"); c->Add(); order.push_back("b done"); }});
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
    EXPECT_THROW(OCount::Run([&] { ++ends; }, {[](const std::shared_ptr<OCount>& c) { c->Add(); }, nullptr,
                                              [&](const std::shared_ptr<OCount>&) { third = true; }}),
                 std::bad_function_call);
    EXPECT_FALSE(third);
    EXPECT_EQ(ends, 0);
}
