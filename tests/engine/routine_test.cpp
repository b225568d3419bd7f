// Routines: first step, waits, stopping, ownership.

#include "EngineTest.h"

#include <algorithm>
#include <utility>

namespace EngineTests {
namespace {

using Engine::GameObject;
using Engine::Ref;
using Engine::Routine;
using Engine::RoutineHandle;
using Engine::WaitForEndOfFrame;
using Engine::WaitForSeconds;
using Engine::WaitNextFrame;
using testing::ElementsAre;
using testing::IsEmpty;

// Members initialise in declaration order, so go must stay above host, whose initialiser calls it.
class RoutineTest : public EngineTest {
protected:
    Ref<GameObject> go = GameObject::Create("host");
    Ref<Host> host = go->AddComponent<Host>();
};

// Notes the frame count at every step.
Routine Steps(std::string label, int steps, WaitForSeconds wait) {
    // Each pass notes before it waits, so n steps give n + 1 notes, the last one after the final
    // wait. The label and the wait are taken by value because the routine lives on after the call
    // that made it.
    for (int i = 0; i < steps; ++i) {
        Note(label + "@" + std::to_string(Engine::Time::frameCount()));
        co_await wait;
    }
    Note(label + " end@" + std::to_string(Engine::Time::frameCount()));
}

TEST_F(RoutineTest, FirstStepRunsInsideStart) {
    auto handle = host->StartRoutine(Steps("r", 1, {1}));
    // No frame has run yet, so the count is 0. The missing "r end" shows that StartRoutine
    // returned at the first wait.
    EXPECT_THAT(TakeJournal(), ElementsAre("r@0"));
    EXPECT_TRUE(handle.isRunning());
}

TEST_F(RoutineTest, RoutineWithoutWaitsEndsInsideStart) {
    auto handle = host->StartRoutine(Steps("r", 0, {1}));
    EXPECT_THAT(TakeJournal(), ElementsAre("r end@0"));
    EXPECT_FALSE(handle.isRunning());
}

// A wait of s seconds begun in a frame of time T resumes in the first frame whose time is at
// least T + s, never in the frame it began in.
TEST_F(RoutineTest, TimeWaitResumesInTheFirstFrameItHasPassed) {
    struct Case {
        double frame;
        float wait;
        int framesBefore;  // frames run before the routine starts
        int resumesAfter;  // frames after the start until the resumption
    };
    // Row {0.016, 0.1f, 5, 7}: the start is at 0.08 and the wait is due at 0.18; six more frames
    // reach 0.176, seven reach 0.192. In {0.01, 0.1f, 0, 10} the float is slightly above 0.1, so
    // ten frames suffice only if that excess is rounded away. Zero and negative waits still take
    // one frame.
    const Case cases[] = {
        // clang-format off
        {0.01, 0.04f, 0, 4}, {0.05, 0.04f, 0, 1}, {0.01, 0.1f, 0, 10}, {0.01, 0.04f, 7, 4},
        {0.02, 0.05f, 0, 3}, {0.04, 0.04f, 3, 1}, {0.01, 0.0f, 0, 1},  {0.01, -1.0f, 2, 1},
        {0.016, 0.1f, 5, 7}, {0.1, 0.3f, 1, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The clock restarts for each row, so framesBefore alone decides the time at which the
        // wait begins.
        Engine::ResetForTests();
        auto owner = GameObject::Create()->AddComponent<Host>();
        Engine::StepFrames(c.framesBefore, c.frame);
        bool resumed = false;
        // The lambda takes parameters instead of captures: captures would live in the temporary
        // lambda, which is gone after this statement, while parameters are kept in the coroutine
        // frame. The flag is a reference, so the local behind it must outlive the routine.
        owner->StartRoutine([](WaitForSeconds wait, bool& flag) -> Routine {
            co_await wait;
            flag = true;
        }({c.wait}, resumed));
        int frames = 0;
        // The cap turns a wait that never resumes into a failed comparison instead of an endless
        // loop.
        while (!resumed && frames < 1000) {
            Engine::StepFrame(c.frame);
            ++frames;
        }
        EXPECT_EQ(frames, c.resumesAfter) << "frame " << c.frame << " wait " << c.wait << " after " << c.framesBefore;
    }
}

TEST_F(RoutineTest, RepeatedWaitsDoNotDrift) {
    // 0.04 s steps in 0.01 s frames: steps at frames 0, 4, 8, ... for many steps.
    host->StartRoutine(Steps("r", 100, {0.04f}));
    // 400 frames of 0.01 s make 4 s, exactly 100 waits of 0.04 s. A wait that resumed even one
    // frame late would shift the steps after it.
    Engine::StepFrames(400, 0.01);
    auto journal = TakeJournal();
    // The loop below indexes the journal, so a wrong size has to end the test here.
    ASSERT_EQ(journal.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(journal[i], "r@" + std::to_string(4 * i));
    EXPECT_EQ(journal[100], "r end@400");
}

TEST_F(RoutineTest, NextFrameWaitResumesInTheFollowingFrame) {
    host->StartRoutine([]() -> Routine {
        Note("first@" + std::to_string(Engine::Time::frameCount()));
        co_await WaitNextFrame{};
        Note("second@" + std::to_string(Engine::Time::frameCount()));
        co_await WaitNextFrame{};
        Note("third@" + std::to_string(Engine::Time::frameCount()));
    }());
    Engine::StepFrames(3, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("first@0", "second@1", "third@2"));
}

// Starts a routine from inside Update, so its waits begin during a frame.
class UpdateStarter : public Engine::Behaviour {
public:
    // A factory, not a finished Routine, so that the coroutine is both created and started inside
    // Update.
    std::function<Routine()> make;

protected:
    void Update() override {
        Note("update@" + std::to_string(Engine::Time::frameCount()));
        // The exchange empties make before the call, so only the first Update starts a routine and
        // later ones just leave their note.
        if (make) StartRoutine(std::exchange(make, nullptr)());
    }
    // Marks the far side of the frame, so the journal shows whether a routine resumed before or
    // after LateUpdate.
    void LateUpdate() override { Note("late@" + std::to_string(Engine::Time::frameCount())); }
};

TEST_F(RoutineTest, WaitsBegunDuringAFrameResumeLater) {
    auto starter = go->AddComponent<UpdateStarter>();
    starter->make = []() -> Routine {
        co_await WaitNextFrame{};
        Note("next@" + std::to_string(Engine::Time::frameCount()));
        co_await WaitForSeconds{0};
        Note("zero@" + std::to_string(Engine::Time::frameCount()));
    };
    Engine::StepFrames(3, 0.01);
    // In frame 2 the routine resumes between Update and LateUpdate and begins a zero-second wait.
    // That wait is already due, yet it must hold until frame 3, or a loop of zero waits could spin
    // inside one frame.
    EXPECT_THAT(TakeJournal(),
                ElementsAre("update@1", "late@1", "update@2", "next@2", "late@2", "update@3", "zero@3", "late@3"));
}

TEST_F(RoutineTest, EndOfFrameWaitResumesAfterLateUpdateInTheSameFrame) {
    auto starter = go->AddComponent<UpdateStarter>();
    starter->make = []() -> Routine {
        co_await WaitForEndOfFrame{};
        Note("end@" + std::to_string(Engine::Time::frameCount()));
        co_await WaitForEndOfFrame{};  // begun in the end-of-frame phase: the next frame's
        Note("end@" + std::to_string(Engine::Time::frameCount()));
    };
    // The note from the UI rebuild phase pins the order further: end-of-frame waits resume after
    // this hook as well as after LateUpdate.
    Engine::AddFrameHook(Engine::FramePhase::UiRebuild, [] { Note("ui"); });
    Engine::StepFrames(2, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("update@1", "late@1", "ui", "end@1", "update@2", "late@2", "ui", "end@2"));
}

TEST_F(RoutineTest, EndOfFrameWaitBegunBetweenFramesResumesAtTheEndOfTheNext) {
    host->StartRoutine([]() -> Routine {
        co_await WaitForEndOfFrame{};
        Note("end@" + std::to_string(Engine::Time::frameCount()));
    }());
    // The first step did run inside StartRoutine, but it reached its wait before noting anything.
    EXPECT_THAT(TakeJournal(), IsEmpty());
    Engine::StepFrame(0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("end@1"));
}

TEST_F(RoutineTest, StoppedRoutineNeverRunsAgain) {
    auto a = host->StartRoutine(Steps("a", 10, {0.01f}));
    auto b = host->StartRoutine(Steps("b", 10, {0.01f}));
    // Both routines take their second step here, so a is stopped while it has a pending wait, not
    // before it ever waited.
    Engine::StepFrame(0.01);
    host->StopRoutine(a);
    EXPECT_FALSE(a.isRunning());
    EXPECT_TRUE(b.isRunning());
    Engine::StepFrames(2, 0.01);
    // Stopping a leaves the steps of b, which was started by the same behaviour, on their usual
    // frames.
    EXPECT_THAT(TakeJournal(), ElementsAre("a@0", "b@0", "a@1", "b@1", "b@2", "b@3"));
    host->StopRoutine(a);  // again: ignored
    // A default handle refers to no routine, and StopRoutine has to accept it quietly.
    host->StopRoutine(RoutineHandle());
}

TEST_F(RoutineTest, StopAllLeavesNoStepToRun) {
    // One routine is parked in each kind of wait: timed, next frame and end of frame.
    // StopAllRoutines has to clear all three.
    std::vector<RoutineHandle> handles;
    handles.push_back(host->StartRoutine(Steps("time", 5, {0.01f})));
    handles.push_back(host->StartRoutine([]() -> Routine {
        for (;;) {
            co_await WaitNextFrame{};
            Note("next");
        }
    }()));
    handles.push_back(host->StartRoutine([]() -> Routine {
        for (;;) {
            co_await WaitForEndOfFrame{};
            Note("end");
        }
    }()));
    // Drops "time@0", the one note made during the starts, so that anything found later comes from
    // a step after the stop.
    TakeJournal();
    host->StopAllRoutines();
    for (auto& h : handles) EXPECT_FALSE(h.isRunning());
    Engine::StepFrames(10, 0.01);
    EXPECT_THAT(TakeJournal(), IsEmpty());
}

TEST_F(RoutineTest, StopRoutineOfAnotherBehaviourIsIgnored) {
    auto other = GameObject::Create()->AddComponent<Host>();
    auto h = host->StartRoutine(Steps("r", 2, {0.01f}));
    // A routine belongs to the behaviour that started it; a valid handle gives another behaviour
    // no power over it.
    other->StopRoutine(h);
    EXPECT_TRUE(h.isRunning());
}

TEST_F(RoutineTest, StopFreesTheRoutineLocalsAtOnce) {
    struct Flag {
        bool* alive;
        ~Flag() { *alive = false; }
    };
    bool alive = true;
    auto h = host->StartRoutine([](bool* flag) -> Routine {
        // This local lives in the coroutine frame, so its destructor runs when that frame is
        // destroyed. No time passes in the test, so the 100 s wait cannot end by itself and only
        // the stop can clear the flag.
        Flag f{flag};
        co_await WaitForSeconds{100};
    }(&alive));
    EXPECT_TRUE(alive);
    host->StopRoutine(h);
    EXPECT_FALSE(alive);
}

TEST_F(RoutineTest, RoutineThatStopsItselfEndsAtItsNextWait) {
    // The routine gets the address of this handle because the handle's value exists only once
    // StartRoutine has returned. Its first wait must come before it reads the handle, since the
    // first step runs before the assignment.
    RoutineHandle self;
    self = host->StartRoutine([](Ref<Host> h, RoutineHandle* me) -> Routine {
        co_await WaitNextFrame{};
        // The routine is on the call stack here, so its frame cannot be freed yet; the stop takes
        // effect at the next co_await.
        h->StopRoutine(*me);
        Note("rest of the step runs");
        co_await WaitNextFrame{};
        Note("never");
    }(host, &self));
    Engine::StepFrames(3, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("rest of the step runs"));
    EXPECT_FALSE(self.isRunning());
}

TEST_F(RoutineTest, RoutinesStopWithTheirObject) {
    struct Case {
        const char* what;
        std::function<void(Ref<GameObject>&, Ref<Host>&)> act;
        // 0 means the routine stopped within the call itself, 1 that it still got the step of the
        // first frame, and 3 that it was not stopped.
        int steps;  // of the 3 frames that follow
    };
    // Destroy is deferred to the frame's end, so the next-frame wait still resumes once in frame
    // 1. Disabling the behaviour is the one act that leaves its routines running.
    const Case cases[] = {
        {"destroy object now", [](auto& g, auto&) { Engine::DestroyImmediate(g); }, 0},
        {"destroy object at frame end", [](auto& g, auto&) { Engine::Destroy(g); }, 1},
        {"destroy behaviour", [](auto&, auto& h) { Engine::DestroyImmediate(h); }, 0},
        {"deactivate object", [](auto& g, auto&) { g->SetActive(false); }, 0},
        {"deactivate parent", [](auto& g, auto&) { g->transform()->parent()->gameObject()->SetActive(false); }, 0},
        {"load scene", [](auto&, auto&) { Engine::SceneManager::LoadScene("next"); }, 0},
        {"disable behaviour only", [](auto&, auto& h) { h->SetEnabled(false); }, 3},
    };
    for (const Case& c : cases) {
        Engine::ResetForTests();
        auto parent = GameObject::Create("parent");
        auto g = GameObject::Create("g");
        // The routine's object needs a parent so that one row can deactivate it from above,
        // without touching its own active flag.
        g->transform()->SetParent(parent->transform());
        auto h = g->AddComponent<Host>();
        int steps = 0;
        auto handle = h->StartRoutine([](int& n) -> Routine {
            for (;;) {
                co_await WaitNextFrame{};
                ++n;
            }
        }(steps));
        c.act(g, h);
        Engine::StepFrames(3, 0.01);
        // Three steps out of three frames is the only outcome in which the routine is still alive,
        // so the count also gives the expected handle state.
        EXPECT_EQ(handle.isRunning(), c.steps == 3) << c.what;
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

TEST_F(RoutineTest, ReactivatedObjectDoesNotResumeOldRoutines) {
    int steps = 0;
    host->StartRoutine([](int& n) -> Routine {
        for (;;) {
            co_await WaitNextFrame{};
            ++n;
        }
    }(steps));
    // No frame runs between the two calls, so the deactivation itself must end the routine; a
    // check made only once per frame would miss it.
    go->SetActive(false);
    go->SetActive(true);
    Engine::StepFrames(2, 0.01);
    EXPECT_EQ(steps, 0);
}

TEST_F(RoutineTest, StartOnAnInactiveObjectIsRefused) {
    Engine::ScopedLogCapture log;
    go->SetActive(false);
    bool ran = false;
    // Calling the lambda only creates the coroutine, suspended; its body would run inside
    // StartRoutine. With no wait in it, an accepted start would set the flag at once, so a false
    // flag proves the refusal came before the first step.
    auto h = host->StartRoutine([](bool& flag) -> Routine {
        flag = true;
        co_return;
    }(ran));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "StartRoutine: the object \"host\" is inactive"));
}

TEST_F(RoutineTest, RoutineOfADestroyedObjectThatDestroysItselfEndsSafely) {
    // The routine destroys its own object while it runs: it runs on to its next wait, then ends.
    auto handle = host->StartRoutine([](Ref<GameObject> g) -> Routine {
        co_await WaitNextFrame{};
        // The object is gone when this call returns, so the Ref tests false on the next line even
        // though the routine still holds it.
        Engine::DestroyImmediate(g);
        Note(g ? "alive" : "gone");
        co_await WaitNextFrame{};
        Note("never");
    }(go));
    Engine::StepFrames(3, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("gone"));
    EXPECT_FALSE(handle.isRunning());
}

Routine Child(std::string label, int waits) {
    Note(label + " begins@" + std::to_string(Engine::Time::frameCount()));
    // With waits of 0 the loop never suspends, so the child begins and ends in the same frame.
    for (int i = 0; i < waits; ++i) co_await WaitNextFrame{};
    Note(label + " ends@" + std::to_string(Engine::Time::frameCount()));
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndWithinTheParent) {
    auto h = host->StartRoutine([]() -> Routine {
        Note("parent begins");
        // The child begins in the parent's own step at frame 0, and its two waits end in frame 2.
        // The parent goes on in that same frame, without losing one to the hand-over.
        co_await Child("child", 2);
        Note("parent after child@" + std::to_string(Engine::Time::frameCount()));
        // A child without waits costs no frame, so the single wait after it brings the parent to
        // frame 3.
        co_await Child("instant", 0);
        co_await WaitNextFrame{};
        Note("parent ends@" + std::to_string(Engine::Time::frameCount()));
    }());
    EXPECT_THAT(TakeJournal(), ElementsAre("parent begins", "child begins@0"));
    Engine::StepFrames(4, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("child ends@2", "parent after child@2", "instant begins@2", "instant ends@2",
                                           "parent ends@3"));
    EXPECT_FALSE(h.isRunning());
}

TEST_F(RoutineTest, StoppingTheParentStopsTheNestedRoutine) {
    auto h = host->StartRoutine([]() -> Routine {
        co_await Child("child", 5);
        Note("never");
    }());
    // Uses up one of the child's five waits, so the stop arrives while the child, not the parent's
    // own body, is what waits.
    Engine::StepFrame(0.01);
    host->StopRoutine(h);
    Engine::StepFrames(10, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("child begins@0"));
}

Routine Failing() {
    // The wait moves the throw into a frame step; without it the failure would happen inside
    // StartRoutine.
    co_await WaitNextFrame{};
    throw std::runtime_error("step failed");
}

TEST_F(RoutineTest, FailureOfANestedRoutineReachesTheParent) {
    host->StartRoutine([]() -> Routine {
        try {
            // The child throws in frame 1, long after this expression was entered; the exception
            // must still surface here, inside the try block.
            co_await Failing();
        } catch (const std::runtime_error& e) {
            Note(std::string("caught ") + e.what());
        }
    }());
    Engine::StepFrame(0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("caught step failed"));
}

TEST_F(RoutineTest, FailureThatEscapesARoutineIsLoggedAndEndsIt) {
    Engine::ScopedLogCapture log;
    auto h = host->StartRoutine(Failing());
    // The second frame shows that the failed routine is not resumed and logs nothing more.
    Engine::StepFrames(2, 0.01);
    EXPECT_FALSE(h.isRunning());
    auto entries = log->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Routine: std::runtime_error: step failed");
    // The log entry points at the behaviour that started the routine, so the failure can be traced
    // to its owner.
    EXPECT_EQ(entries[0].context, host.Get());
}

// Many waits of many lengths (more lengths than the queue keeps lanes for) come due in order:
// by due time, then in the order the waits began; stopped routines drop out.
TEST_F(RoutineTest, WaitsOfManyLengthsResumeInDueOrder) {
    constexpr int kRoutines = 600;
    std::vector<int> order;
    std::vector<RoutineHandle> handles;
    // Gives 0.001 s to 0.300 s. Since 37 and 300 share no factor, ids i and i + 300 get the same
    // length, so each length occurs twice and ties are tested too.
    auto firstWait = [](int i) { return 0.001 * (i * 37 % 300 + 1); };
    // Gives 1.000 s to 1.399 s in 400 different lengths, the first 200 of the id range being
    // repeated from id 400 on.
    auto secondWait = [](int i) { return 1.0 + 0.001 * (i * 53 % 400); };
    for (int i = 0; i < kRoutines; ++i)
        handles.push_back(host->StartRoutine([](int id, double first, double second, std::vector<int>& out) -> Routine {
            co_await WaitForSeconds{first};
            out.push_back(id);
            co_await WaitForSeconds{second};
            out.push_back(id);
        }(i, firstWait(i), secondWait(i), order)));

    std::vector<int> expected(kRoutines);
    for (int i = 0; i < kRoutines; ++i) expected[i] = i;
    // A stable sort keeps equal keys in id order, which is the order of the starts: ids 0 and 300
    // both wait 0.001 s, and 0 comes first. Comparing ticks makes lengths that round to the same
    // tick count as ties.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return Engine::SecondsToTicks(firstWait(a)) < Engine::SecondsToTicks(firstWait(b));
    });
    // A single frame passes every first wait, so the order can come only from the queue, not from
    // the frames.
    Engine::StepFrame(1.0);
    ASSERT_EQ(order, expected);

    // The second waits began in that order; every third routine stops before they come due.
    std::vector<int> began = order;
    order.clear();
    for (int i = 0; i < kRoutines; i += 3) host->StopRoutine(handles[i]);
    std::vector<int> second;
    for (int id : began)
        if (id % 3 != 0) second.push_back(id);
    // The input is in the order the second waits began, not in id order, and ties must keep it.
    // Ids 7 and 407 both wait 1.371 s, but 407 began first, as its first wait was 0.060 s against
    // 0.260 s.
    std::stable_sort(second.begin(), second.end(), [&](int a, int b) {
        return Engine::SecondsToTicks(secondWait(a)) < Engine::SecondsToTicks(secondWait(b));
    });
    // The second waits began at time 1.0 and are due from 2.0 to 2.399. This frame reaches only
    // 1.5, the next one 3.5.
    Engine::StepFrame(0.5);
    EXPECT_TRUE(order.empty());
    Engine::StepFrame(2.0);
    EXPECT_EQ(order, second);
}

// Runs of waits of a few lengths, begun frame after frame so that the runs interleave in time,
// come due in order across the lengths: by due time, then in the order the waits began; also
// when a frame reaches only part of a run, and with stopped routines inside the runs.
TEST_F(RoutineTest, InterleavedRunsOfWaitsResumeInDueOrder) {
    struct Case {
        std::vector<double> lengths;  // one wait of each length begins in every frame
        int frames;
        double split;  // the time of the frame that comes after the last start; one more frame takes the rest
    };
    // In the first row waits begin at 0.00 to 0.09. The split at 1.065 takes seven waits of 1.0 s
    // (due up to 1.06), five of 1.02 s and two of 1.05 s, cutting each run at a different place.
    const Case cases[] = {
        {{1.0, 1.02, 1.05}, 10, 1.065}, {{1.0}, 20, 1.105},     {{1.0, 1.0005, 0.5}, 12, 1.0},
        {{0.9, 1.1}, 30, 1.2},          {{1.03, 1.0}, 8, 1.07}, {{2.0, 1.0, 1.5, 1.25}, 16, 1.4},
    };
    using Resumption = std::pair<int, int64_t>;  // routine, frame
    for (const Case& c : cases) {
        Engine::ResetForTests();
        auto owner = GameObject::Create()->AddComponent<Host>();
        struct Wait {
            Engine::Ticks due;
            int id;
        };
        std::vector<Wait> waits;
        std::vector<Resumption> resumed;
        std::vector<RoutineHandle> handles;
        for (int f = 0; f < c.frames; ++f) {
            for (double length : c.lengths) {
                // Ids count up with the starts, so an id is also the index of its handle; the
                // stops and the expected list below rely on that.
                const int id = static_cast<int>(waits.size());
                waits.push_back({Engine::Time::timeTicks() + Engine::SecondsToTicks(length), id});
                handles.push_back(
                    owner->StartRoutine([](int id, double length, std::vector<Resumption>& out) -> Routine {
                        co_await WaitForSeconds{length};
                        out.emplace_back(id, Engine::Time::frameCount());
                    }(id, length, resumed)));
            }
            // Stepping after the starts puts the first group at time 0 and each later group 0.01 s
            // further on.
            Engine::StepFrame(0.01);
        }
        for (size_t i = 0; i < handles.size(); i += 5) owner->StopRoutine(handles[i]);
        // The starts take at most 0.30 s and the shortest wait is 0.5 s, so nothing may have
        // resumed yet.
        ASSERT_TRUE(resumed.empty());

        // StepFrame takes a duration while split is a point in time: 1.065 less the 0.10 already
        // run gives a frame of 0.965 s.
        Engine::StepFrame(c.split - Engine::Time::time());
        // Read back from the clock, so that the due times are compared with the tick the engine
        // really reached. A wait due exactly then belongs to the split frame.
        const Engine::Ticks splitTime = Engine::Time::timeTicks();
        const int64_t splitFrame = Engine::Time::frameCount();
        Engine::StepFrame(5.0);

        // The list is in start order, which the stable sort keeps for ties: in the first row ids 1
        // and 6 are both due at 1.02, and id 1 began earlier.
        std::stable_sort(waits.begin(), waits.end(), [](const Wait& a, const Wait& b) { return a.due < b.due; });
        std::vector<Resumption> expected;
        for (const Wait& w : waits)
            if (w.id % 5 != 0) expected.emplace_back(w.id, w.due <= splitTime ? splitFrame : splitFrame + 1);
        EXPECT_EQ(resumed, expected) << "lengths " << testing::PrintToString(c.lengths) << ", split " << c.split;
    }
}

TEST_F(RoutineTest, WaitsDueAtOneTimeResumeInTheOrderTheyBegan) {
    // clang-format off
    host->StartRoutine(Steps("long", 1, {0.03f}));    // began first, due at 0.03
    Engine::StepFrame(0.01);
    // clang-format on
    host->StartRoutine(Steps("short", 1, {0.02f}));   // due at 0.03 too
    host->StartRoutine(Steps("other", 1, {0.015f}));  // due before them, in the same frame
    TakeJournal();
    // Reaches 0.03, where all three are due: other at 0.025, long and short at 0.03. A queue that
    // put shorter lengths first would wrongly resume short before long.
    Engine::StepFrames(2, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("other end@3", "long end@3", "short end@3"));
}

TEST_F(RoutineTest, ManyStoppedLongWaitsLeaveNothingBehind) {
    // Start and stop many routines that wait a long time; the survivors still resume on time.
    for (int i = 0; i < 5000; ++i) host->StopRoutine(host->StartRoutine(Steps("x", 1, {1000})));
    // Each of the 5000 routines noted its first step before it was stopped; those notes are
    // dropped here.
    TakeJournal();
    host->StartRoutine(Steps("kept", 1, {0.02f}));
    Engine::StepFrames(3, 0.01);
    EXPECT_THAT(TakeJournal(), ElementsAre("kept@0", "kept end@2"));
}

}  // namespace
}  // namespace EngineTests
