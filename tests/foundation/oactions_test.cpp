#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OActions.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

// Handlers with names, whose behaviour when called the test sets.
struct Handler {
    Handler(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> then;
    void Call() {
        log->push_back(name);
        if (then) then();
    }
    Delegate<void()> D() { return Delegate<void()>(this, &Handler::Call); }
};

struct Fixture {
    std::vector<std::string> log;
    Handler a{"A", &log}, b{"B", &log}, c{"C", &log}, d{"D", &log};
    OActions<> list;
    std::vector<std::string> RunOnce() {
        log.clear();
        list.Run();
        return log;
    }
};

using Names = std::vector<std::string>;

TEST(OActions, RefusesEqualCallbacks) {
    Fixture f;
    f.list.Add(f.a.D());
    f.list.Add(Delegate<void()>(&f.a, &Handler::Call));  // made separately, still equal
    f.list.Add(Delegate<void()>());
    f.list.Add(Delegate<void()>());
    EXPECT_EQ(f.list.Count(), 2);
    EXPECT_EQ(f.RunOnce(), (Names{"A"}));  // the empty entry is passed over
    f.list.Remove(f.a.D());
    f.list.Remove(f.b.D());
    EXPECT_EQ(f.list.Count(), 1);
}

TEST(OActions, RunFollowsChangesMadeByItsCallbacks) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> arrange;  // adds entries and sets what A does
        Names first, second;
    };
    const Case cases[] = {
        {"a one-shot handler that unsubscribes does not make the next one miss the event",
         [](Fixture& f) {
             f.a.then = [&f] { f.list.Remove(f.a.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D()), f.list.Add(f.c.D());
         },
         {"A", "B", "C"},
         {"B", "C"}},
        {"an entry added at the end is called in the same run",
         [](Fixture& f) {
             f.a.then = [&f] { f.list.Add(f.c.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D());
         },
         {"A", "B", "C"},
         {"A", "B", "C"}},
        {"an entry inserted before the running one waits for the next run, and nothing runs twice",
         [](Fixture& f) {
             f.a.then = [&f] { f.list.Insert(0, f.c.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D());
         },
         {"A", "B"},
         {"C", "A", "B"}},
        {"an entry inserted at the running position waits too",
         [](Fixture& f) {
             f.b.then = [&f] { f.list.Insert(1, f.c.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D()), f.list.Add(f.d.D());
         },
         {"A", "B", "D"},
         {"A", "C", "B", "D"}},
        {"an entry inserted right after the running one is called",
         [](Fixture& f) {
             f.a.then = [&f] { f.list.Insert(1, f.c.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D());
         },
         {"A", "C", "B"},
         {"A", "C", "B"}},
        {"an entry removed before its turn is not called",
         [](Fixture& f) {
             f.a.then = [&f] { f.list.Remove(f.c.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D()), f.list.Add(f.c.D());
         },
         {"A", "B"},
         {"A", "B"}},
        {"removing an entry already called keeps the run's place",
         [](Fixture& f) {
             f.b.then = [&f] { f.list.Remove(f.a.D()); };
             f.list.Add(f.a.D()), f.list.Add(f.b.D()), f.list.Add(f.c.D());
         },
         {"A", "B", "C"},
         {"B", "C"}},
        {"a callback that clears the list ends the run",
         [](Fixture& f) {
             f.a.then = [&f] {
                 f.list.Clear();
                 f.list.Add(f.d.D());  // added after the clear: for the next run
             };
             f.list.Add(f.a.D()), f.list.Add(f.b.D());
         },
         {"A"},
         {"D"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.arrange(f);
        EXPECT_EQ(f.RunOnce(), c.first) << c.what;
        EXPECT_EQ(f.RunOnce(), c.second) << c.what;
    }
}

TEST(OActions, ANestedRunOfTheSameListKeepsBothPlaces) {
    Fixture f;
    bool nested = false;
    f.a.then = [&] {
        if (nested) return;
        nested = true;
        f.list.Remove(f.a.D());
        f.list.Run();
    };
    f.list.Add(f.a.D()), f.list.Add(f.b.D()), f.list.Add(f.c.D());
    EXPECT_EQ(f.RunOnce(), (Names{"A", "B", "C", "B", "C"}));
}

TEST(OActions, ACallbackMayDestroyTheListThatRunsIt) {
    auto owner = std::make_unique<OActions<>>();
    std::vector<std::string> log;
    owner->Add(Delegate<void()>::FromCallable([&] {
        owner.reset();
        log.push_back("closed");
    }));
    owner->Add(Delegate<void()>::FromCallable([&] { log.push_back("next"); }));
    owner->Run();
    EXPECT_EQ(log, (std::vector<std::string>{"closed", "next"}));
}

TEST(OActions, ErrorsPassOutAndRunAndClearThenKeepsTheList) {
    OActions<int> list;
    std::vector<int> seen;
    auto fail = Delegate<void(int)>::FromCallable([](int) { throw std::runtime_error("handler"); });
    auto record = Delegate<void(int)>::FromCallable([&](int v) { seen.push_back(v); });
    list.Add(fail);
    list.Add(record);
    EXPECT_THROW(list.RunAndClear(1), std::runtime_error);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(seen.empty());
    list.Remove(fail);
    list.RunAndClear(7);
    EXPECT_EQ(seen, (std::vector<int>{7}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(OActions, InsertChecksItsIndexOnlyForANewCallback) {
    Fixture f;
    f.list.Add(f.a.D()), f.list.Add(f.b.D());
    f.list.Insert(5, f.a.D());
    EXPECT_EQ(f.list.Count(), 2);
    EXPECT_THROW(f.list.Insert(5, f.c.D()), ArgumentOutOfRangeError);
    EXPECT_THROW(f.list.Insert(-1, f.c.D()), ArgumentOutOfRangeError);
    f.list.Insert(2, f.c.D());
    EXPECT_EQ(f.RunOnce(), (Names{"A", "B", "C"}));
}

TEST(OActions, AdoptedListsAreShared) {
    List<Delegate<void(int, std::string)>> shared;
    OActions<int, std::string> one(shared), two(shared);
    std::string got;
    one.Add(
        Delegate<void(int, std::string)>::FromCallable([&](int n, std::string s) { got += std::to_string(n) + s; }));
    EXPECT_EQ(two.Count(), 1);
    two.Run(3, "x");
    EXPECT_EQ(got, "3x");
    EXPECT_EQ(shared.size(), 1u);

    OActions<> none(List<Delegate<void()>>(nullptr));
    EXPECT_THROW(none.Count(), NullReferenceError);
    EXPECT_THROW(none.Run(), NullReferenceError);

    OActions<int, int, int, int> four;
    int sum = 0;
    four.Add(
        Delegate<void(int, int, int, int)>::FromCallable([&](int a, int b, int c, int d) { sum = a + b + c + d; }));
    four.RunAndClear(1, 2, 3, 4);
    EXPECT_EQ(sum, 10);
}

}  // namespace
