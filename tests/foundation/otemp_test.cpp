#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/OTemp.h"

using namespace Tarvex;
using Tarvex::Collections::OTemp;

namespace {

using Obj = std::shared_ptr<int>;

TEST(OTemp, HandsOutTheLongestIdleObjectOrANewOne) {
    int made = 0;
    OTemp<Obj> pool([&] { return std::make_shared<int>(++made); });
    EXPECT_EQ(*pool.GetTemp(), 1);
    EXPECT_EQ(*pool.GetTemp(), 2);  // never made ahead, never reused unless recycled
    auto a = std::make_shared<int>(10), b = std::make_shared<int>(20);
    pool.Recycle(a);
    pool.Recycle(b);
    EXPECT_EQ(pool.GetTemp(), a);
    EXPECT_EQ(pool.GetTemp(), b);
    pool.Recycle(a);
    pool.Recycle(a);  // twice in the queue, handed out twice
    EXPECT_EQ(pool.GetTemp(), a);
    EXPECT_EQ(pool.GetTemp(), a);
    EXPECT_EQ(made, 2);
}

TEST(OTemp, CallbacksRunOnEveryHandOutAndReturn) {
    std::vector<std::string> events;
    OTemp<Obj> pool([] { return std::make_shared<int>(0); }, [&](Obj) { events.push_back("get"); },
                    [&](Obj) { events.push_back("recycle"); });
    Obj fresh = pool.GetTemp();
    pool.Recycle(fresh);
    pool.Recycle(fresh);
    EXPECT_EQ(events, (std::vector<std::string>{"get", "recycle", "recycle"}));
}

TEST(OTemp, ErrorsFromTheFunctions) {
    OTemp<Obj> none(nullptr);
    EXPECT_THROW(none.GetTemp(), NullReferenceError);
    auto a = std::make_shared<int>(1);
    none.Recycle(a);
    EXPECT_EQ(none.GetTemp(), a);  // an idle object needs no creation function

    bool fail = true;
    int made = 0;
    OTemp<Obj> failing(
        [&] {
            ++made;
            return std::make_shared<int>(made);
        },
        [&](Obj) {
            if (fail) throw std::runtime_error("get");
        },
        [&](Obj) { throw std::runtime_error("recycle"); });
    EXPECT_THROW(failing.Recycle(a), std::runtime_error);  // the object stays in the queue
    EXPECT_THROW(failing.GetTemp(), std::runtime_error);   // ... and has left it now
    fail = false;
    EXPECT_EQ(*failing.GetTemp(), 1);  // the queue was empty: a new one
}

TEST(OTemp, ARecycleCallbackCanHandTheObjectOutAgain) {
    std::unique_ptr<OTemp<Obj>> pool;
    Obj again;
    pool = std::make_unique<OTemp<Obj>>([] { return std::make_shared<int>(0); }, nullptr,
                                        [&](Obj) { again = pool->GetTemp(); });
    auto a = std::make_shared<int>(5);
    pool->Recycle(a);
    EXPECT_EQ(again, a);
}

}  // namespace
