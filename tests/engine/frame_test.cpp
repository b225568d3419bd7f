// The frame loop, the clocks, hooks, scenes and application settings.

#include "EngineTest.h"

namespace EngineTests {
namespace {

using Engine::GameObject;
using Engine::Ref;
using Engine::Routine;
using testing::ElementsAre;
using testing::IsEmpty;

using FrameTest = EngineTest;

class PhaseProbe : public Engine::Behaviour {
protected:
    void Start() override { Note("start"); }
    void Update() override { Note("update"); }
    void LateUpdate() override { Note("late update"); }
    void OnDestroy() override { Note("deferred destruction"); }
};

TEST_F(FrameTest, PhasesRunInOrder) {
    auto go = GameObject::Create();
    auto probe = go->AddComponent<PhaseProbe>();
    // The lambda captures nothing. Its closure is a temporary that is gone after this statement,
    // so a coroutine resuming later could not read captures through it.
    probe->StartRoutine([]() -> Routine {
        co_await Engine::WaitNextFrame{};
        Note("routine");
        co_await Engine::WaitForEndOfFrame{};
        Note("end of frame");
    }());
    // The hooks are added from the last phase to the first, so the expected order can come from
    // the phase alone and not from the order of registration.
    Engine::AddFrameHook(Engine::FramePhase::Render, [] { Note("render"); });
    Engine::AddFrameHook(Engine::FramePhase::UiRebuild, [] { Note("ui rebuild"); });
    Engine::AddFrameHook(Engine::FramePhase::PreLateUpdate, [] { Note("pre late update"); });
    Engine::AddFrameHook(Engine::FramePhase::EarlyUpdate, [] { Note("early update"); });
    // Marked for destruction before its first frame, the object still gets Start, Update and
    // LateUpdate in it; OnDestroy comes after the end-of-frame routines.
    Engine::Destroy(go);
    Engine::StepFrame(0.01);
    EXPECT_THAT(TakeJournal(),
                ElementsAre("early update", "start", "update", "routine", "pre late update", "late update",
                            "ui rebuild", "render", "end of frame", "deferred destruction"));
}

TEST_F(FrameTest, ClockAdvancesByExactSteps) {
    EXPECT_EQ(Engine::Time::frameCount(), 0);
    EXPECT_EQ(Engine::Time::time(), 0.0);
    // A tick is a microsecond: three steps of 0.01 s make 30000 ticks. The comparison of time()
    // with 0.03 is exact, so rounding errors may not pile up from step to step.
    Engine::StepFrames(3, 0.01);
    EXPECT_EQ(Engine::Time::frameCount(), 3);
    EXPECT_EQ(Engine::Time::timeTicks(), 30000);
    EXPECT_EQ(Engine::Time::time(), 0.03);
    EXPECT_EQ(Engine::Time::deltaTime(), 0.01);
    // A zero step is a valid frame: the count goes from 3 to 4 while the ticks stay at 30000.
    Engine::StepFrame(0);
    EXPECT_EQ(Engine::Time::frameCount(), 4);
    EXPECT_EQ(Engine::Time::timeTicks(), 30000);
    EXPECT_THROW(Engine::StepFrame(-0.01), std::invalid_argument);
    // NaN compares false with zero in both directions, so a plain test for a negative step would
    // let it pass.
    EXPECT_THROW(Engine::StepFrame(std::nan("")), std::invalid_argument);
    // The float 0.04f is slightly less than 0.04, about 0.0399999991, so truncation would give
    // 39999; the conversion has to round.
    EXPECT_EQ(Engine::SecondsToTicks(0.04f), 40000);
    EXPECT_EQ(Engine::SecondsToTicks(0.3f), 300000);
}

class FrameStarter : public Engine::Behaviour {
protected:
    void Update() override { Engine::StepFrame(0.01); }
};

TEST_F(FrameTest, FrameCannotStartInsideAFrame) {
    Engine::ScopedLogCapture log;
    GameObject::Create()->AddComponent<FrameStarter>();
    // The outer frame completes and is counted; the one asked for in Update is refused with a
    // logged error and leaves the count at 1.
    Engine::StepFrame(0.01);
    EXPECT_EQ(Engine::Time::frameCount(), 1);
    EXPECT_TRUE(
        log->Contains(Engine::LogLevel::Error, "StepFrame: a frame cannot start inside a frame or an engine callback"));
}

// A real clock under the test's control: sleeping moves it, and Update can make a frame "slow".
class ManualClock : public Engine::RealClock {
public:
    // Starts at 5 s and not at zero, so that times relative to the start of the run cannot be
    // confused with absolute ones.
    Engine::Ticks now = 5'000'000;
    std::vector<Engine::Ticks> sleeps;
    Engine::Ticks Now() override { return now; }
    void SleepUntil(Engine::Ticks when) override {
        sleeps.push_back(when);
        // A moment already past is recorded but does not turn the clock back.
        if (when > now) now = when;
    }
};

class SlowFrame : public Engine::Behaviour {
public:
    std::shared_ptr<ManualClock> clock;
    Engine::Ticks cost = 0;
    std::vector<double> deltas;

protected:
    void Update() override {
        deltas.push_back(Engine::Time::deltaTime());
        clock->now += cost;
    }
};

TEST_F(FrameTest, RealtimeRunKeepsTheFrameRate) {
    auto clock = std::make_shared<ManualClock>();
    Engine::Time::SetRealClock(clock);
    auto slow = GameObject::Create()->AddComponent<SlowFrame>();
    slow->clock = clock;
    slow->cost = 5000;  // 5 ms of work in a 20 ms frame
    int64_t frames = Engine::RunRealtime(50, [] { return Engine::Time::frameCount() == 4; });
    EXPECT_EQ(frames, 4);
    EXPECT_THAT(slow->deltas, ElementsAre(0.02, 0.02, 0.02, 0.02));
    EXPECT_EQ(Engine::Time::timeTicks(), 80000);
    // Frames start 20000 ticks apart whatever the work: the one begun at 5,000,000 is done at
    // 5,005,000 and the next waits until 5,020,000. The last begins at 5,060,000 and ends at
    // 5,065,000, which is 0.065 s after the start.
    EXPECT_THAT(clock->sleeps, ElementsAre(5'000'000, 5'020'000, 5'040'000, 5'060'000));
    EXPECT_DOUBLE_EQ(Engine::Time::realtimeSinceStartup(), 0.065);
}

TEST_F(FrameTest, OverrunningFrameDelaysTheNextWithoutBunching) {
    auto clock = std::make_shared<ManualClock>();
    Engine::Time::SetRealClock(clock);
    Engine::Time::SetMaximumDeltaTime(0.1);
    auto slow = GameObject::Create()->AddComponent<SlowFrame>();
    slow->clock = clock;
    slow->cost = 250000;  // every frame takes 250 ms
    Engine::RunRealtime(50, [] { return Engine::Time::frameCount() == 3; });
    // The first frame takes a nominal step; later ones the real time, capped.
    EXPECT_THAT(slow->deltas, ElementsAre(0.02, 0.1, 0.1));
    // The second frame was due at 5,020,000, but the first ends at 5,250,000. It starts there, and
    // the schedule goes on from that point instead of running the missed frames in a burst.
    EXPECT_THAT(clock->sleeps, ElementsAre(5'000'000, 5'250'000, 5'500'000));
    EXPECT_THROW(Engine::RunRealtime(0, [] { return true; }), std::invalid_argument);
}

TEST_F(FrameTest, HookCanBeRemovedFromInsideItself) {
    Engine::HookId id = 0;
    int calls = 0;
    // The id is captured by reference because it gets its value after the lambda is made.
    id = Engine::AddFrameHook(Engine::FramePhase::UiRebuild, [&] {
        ++calls;
        Engine::RemoveFrameHook(id);
        Engine::AddFrameHook(Engine::FramePhase::UiRebuild, [] { Note("added"); });
    });
    Engine::StepFrames(3, 0.01);
    EXPECT_EQ(calls, 1);
    // The hook added in frame 1 during its own phase first runs in frame 2, so three frames give
    // two entries.
    EXPECT_THAT(TakeJournal(), ElementsAre("added", "added"));
    EXPECT_FALSE(Engine::RemoveFrameHook(id));
}

// ---- Scenes ----

TEST_F(FrameTest, SceneLoadKeepsMarkedObjectsAndDestroysTheRest) {
    auto kept = GameObject::Create("kept");
    auto keptChild = GameObject::Create("kept child");
    // The child is not marked itself: it survives through its parent.
    keptChild->transform()->SetParent(kept->transform());
    auto viaComponent = GameObject::Create("kept by component");
    auto host = viaComponent->AddComponent<Host>();
    auto plain = GameObject::Create("plain");
    auto plainChild = GameObject::Create("marked child");
    plainChild->transform()->SetParent(plain->transform());
    plain->AddComponent<Recorder>("plain");
    TakeJournal();

    Engine::DontDestroyOnLoad(kept);
    Engine::DontDestroyOnLoad(host);
    {
        Engine::ScopedLogCapture log;
        Engine::DontDestroyOnLoad(plainChild);  // not a root: goes with its parent
        EXPECT_EQ(log->Count(Engine::LogLevel::Warning), 1u);
    }
    Engine::SceneManager::LoadScene("battle");

    EXPECT_TRUE(kept && keptChild && viaComponent && host);
    EXPECT_FALSE(plain);
    EXPECT_FALSE(plainChild);
    EXPECT_THAT(TakeJournal(), ElementsAre("plain.OnDisable", "plain.OnDestroy"));
    EXPECT_EQ(Engine::SceneManager::activeSceneName(), "battle");
    auto roots = Engine::SceneManager::GetRootObjects();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], kept);
    EXPECT_EQ(roots[1], viaComponent);
    EXPECT_TRUE(kept->keptAcrossScenes());
}

// ---- Application ----

TEST_F(FrameTest, ApplicationSettings) {
    // The auto makes a copy, so the defaults remain for comparison after Configure replaces the
    // settings.
    auto defaults = Engine::Application::settings();
    EXPECT_EQ(defaults.platform, Engine::RuntimePlatform::LinuxPlayer);
    EXPECT_TRUE(Engine::Application::isPlaying());
    EXPECT_FALSE(Engine::Application::isEditor());
    EXPECT_EQ(defaults.streamingAssetsPath, defaults.dataPath + "/StreamingAssets");

    // The trailing slash is dropped, so the derived paths get a single separator.
    auto s = Engine::ApplicationSettings::Under("/opt/game/");
    EXPECT_EQ(s.dataPath, "/opt/game");
    EXPECT_EQ(s.persistentDataPath, "/opt/game/PersistentData");
    EXPECT_EQ(s.resourcesPath, "/opt/game/Resources");
    s.persistentDataPath = "/home/u/.local/share/game";
    s.platform = Engine::RuntimePlatform::WindowsEditor;
    s.isPlaying = false;
    Engine::Application::Configure(s);
    EXPECT_EQ(Engine::Application::persistentDataPath(), "/home/u/.local/share/game");
    EXPECT_EQ(Engine::Application::streamingAssetsPath(), "/opt/game/StreamingAssets");
    EXPECT_TRUE(Engine::Application::isEditor());
    EXPECT_TRUE(Engine::Application::isWindows());
    EXPECT_FALSE(Engine::Application::isPlaying());

    // isPlaying is still false here, which Configure accepted with the editor platform but refuses
    // with a player.
    s.platform = Engine::RuntimePlatform::WindowsPlayer;
    EXPECT_THROW(Engine::Application::Configure(s), std::invalid_argument) << "edit mode outside the editor";
    s.isPlaying = true;
    Engine::Application::Configure(s);
    EXPECT_FALSE(Engine::Application::isEditor());
    EXPECT_TRUE(Engine::Application::isWindows());

    Engine::ResetForTests();
    EXPECT_EQ(Engine::Application::platform(), Engine::RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Engine::Application::dataPath(), defaults.dataPath);
}

}  // namespace
}  // namespace EngineTests
