// The order of behaviour callbacks.

#include "EngineTest.h"

namespace EngineTests {
namespace {

using Engine::GameObject;
using Engine::Ref;
using testing::ElementsAre;
using testing::IsEmpty;

using LifecycleTest = EngineTest;

constexpr double kStep = 0.01;

TEST_F(LifecycleTest, CreationOnAnActiveObject) {
    auto go = GameObject::Create("a");
    // Awake and OnEnable run before AddComponent returns, Start not before the next frame. With no
    // label given, the entries carry the object's name.
    go->AddComponent<Recorder>();
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Awake", "a.OnEnable")) << "inside AddComponent";
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Start", "a.Update", "a.LateUpdate"));
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Update", "a.LateUpdate"));
}

TEST_F(LifecycleTest, CreationOnAnInactiveObjectWaitsForActivation) {
    auto go = GameObject::Create("a");
    // Deactivated before the component is added, so even Awake is put off; the frame in between
    // has nothing to call.
    go->SetActive(false);
    go->AddComponent<Recorder>();
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), IsEmpty());
    go->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Awake", "a.OnEnable"));
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Start", "a.Update", "a.LateUpdate"));
}

TEST_F(LifecycleTest, DisablingAndReEnabling) {
    auto r = GameObject::Create("a")->AddComponent<Recorder>();
    Engine::StepFrame(kStep);
    TakeJournal();

    r->SetEnabled(false);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.OnDisable"));
    EXPECT_FALSE(r->isActiveAndEnabled());
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), IsEmpty());
    r->SetEnabled(false);  // no change, no callback
    r->SetEnabled(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.OnEnable"));
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Update", "a.LateUpdate")) << "no second Awake or Start";
}

TEST_F(LifecycleTest, StartWaitsUntilTheBehaviourIsEnabled) {
    auto r = GameObject::Create("a")->AddComponent<Recorder>();
    // The pending Start survives the disabling: the frame with the behaviour off makes no call,
    // and Start comes in the first frame after the re-enabling, with no second Awake.
    r->SetEnabled(false);
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.Awake", "a.OnEnable", "a.OnDisable"));
    r->SetEnabled(true);
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"));
}

TEST_F(LifecycleTest, ActivationGoesParentFirstThenChildrenInOrder) {
    auto root = GameObject::Create("root");
    auto a = GameObject::Create("a");
    auto b = GameObject::Create("b");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(root->transform());
    root->SetActive(false);
    // Components are added to b, then a, then root, the reverse of the expected order. The order
    // can therefore only come from the tree: a parent before its children, children in the order
    // they were attached, and components of one object in the order they were added.
    b->AddComponent<Recorder>("b1");
    a->AddComponent<Recorder>("a1");
    root->AddComponent<Recorder>("r1");
    root->AddComponent<Recorder>("r2");
    EXPECT_THAT(TakeJournal(), IsEmpty());

    // Awake and OnEnable run as a pair for one behaviour before the next is touched, so r1's
    // OnEnable runs when a1 has not had its Awake yet.
    root->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("r1.Awake", "r1.OnEnable", "r2.Awake", "r2.OnEnable", "a1.Awake",
                                           "a1.OnEnable", "b1.Awake", "b1.OnEnable"));
    Engine::StepFrame(kStep);
    TakeJournal();
    root->SetActive(false);
    EXPECT_THAT(TakeJournal(), ElementsAre("r1.OnDisable", "r2.OnDisable", "a1.OnDisable", "b1.OnDisable"));

    a->SetActive(false);  // inactive below an inactive parent: nothing changes
    // The object a keeps its own inactive flag, so a1 is left out when the root comes back. The
    // others are enabled again without a second Awake.
    root->SetActive(true);
    EXPECT_THAT(TakeJournal(), ElementsAre("r1.OnEnable", "r2.OnEnable", "b1.OnEnable"));
}

TEST_F(LifecycleTest, DestroyingATreeDisablesEverythingBeforeDestroyingAnything) {
    auto root = GameObject::Create("root");
    auto child = GameObject::Create("child");
    child->transform()->SetParent(root->transform());
    root->AddComponent<Recorder>("r");
    child->AddComponent<Recorder>("c");
    Engine::StepFrame(kStep);
    TakeJournal();

    // Destroy only marks the tree: the journal stays empty and the whole next frame still runs.
    // After it come two passes, first OnDisable for r and c, then OnDestroy, so during r's
    // OnDestroy the child's behaviour is disabled but has not had its own OnDestroy.
    Engine::Destroy(root);
    EXPECT_THAT(TakeJournal(), IsEmpty());
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("r.Update", "c.Update", "r.LateUpdate", "c.LateUpdate", "r.OnDisable",
                                           "c.OnDisable", "r.OnDestroy", "c.OnDestroy"));
}

TEST_F(LifecycleTest, DestroyingOneBehaviour) {
    auto go = GameObject::Create("a");
    auto r = go->AddComponent<Recorder>();
    TakeJournal();
    // Destroys the component alone, without waiting for a frame; its object stays. The Start that
    // was pending since AddComponent is dropped with it.
    Engine::DestroyImmediate(r);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.OnDisable", "a.OnDestroy"));
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), IsEmpty()) << "never started, never updated";
    EXPECT_TRUE(go);
}

TEST_F(LifecycleTest, DisabledBehaviourGetsOnlyOnDestroy) {
    auto r = GameObject::Create("a")->AddComponent<Recorder>();
    r->SetEnabled(false);
    TakeJournal();
    Engine::DestroyImmediate(r);
    EXPECT_THAT(TakeJournal(), ElementsAre("a.OnDestroy"));
}

TEST_F(LifecycleTest, NeverAwokenBehaviourGetsNoCallbacksOnDestroy) {
    auto go = GameObject::Create("a");
    go->SetActive(false);
    go->AddComponent<Recorder>();
    // OnDestroy is paired with Awake: no Awake has run on the inactive object, so there is nothing
    // to answer.
    Engine::DestroyImmediate(go);
    EXPECT_THAT(TakeJournal(), IsEmpty());
}

// Adds a recorder to its own object in the first Update; the flag keeps later frames from adding
// more.
class Spawner : public Engine::Behaviour {
protected:
    void Update() override {
        if (!_spawned) {
            _spawned = true;
            gameObject()->AddComponent<Recorder>("spawned");
        }
    }

private:
    bool _spawned = false;
};

TEST_F(LifecycleTest, BehaviourAddedDuringUpdateStartsNextFrame) {
    GameObject::Create("a")->AddComponent<Spawner>();
    // The new behaviour gets Awake and OnEnable inside the running Update, but not even the
    // LateUpdate of that frame, which is still to come.
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("spawned.Awake", "spawned.OnEnable"));
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("spawned.Start", "spawned.Update", "spawned.LateUpdate"));
}

// Callbacks declared protected or private are found as well as public ones.
class PrivateUpdate : public Engine::Behaviour {
public:
    int updates = 0;
    int lateUpdates = 0;

private:
    void Update() override { ++updates; }
    void LateUpdate() override { ++lateUpdates; }
};

class NoCallbacks : public Engine::Behaviour {};

TEST_F(LifecycleTest, OverriddenCallbacksAreCalledWhateverTheirAccess) {
    auto b = GameObject::Create()->AddComponent<PrivateUpdate>();
    auto idle = GameObject::Create()->AddComponent<NoCallbacks>();
    Engine::StepFrames(3, kStep);
    EXPECT_EQ(b->updates, 3);
    EXPECT_EQ(b->lateUpdates, 3);
    EXPECT_TRUE(idle->isActiveAndEnabled());
}

class Thrower : public Engine::Behaviour {
protected:
    void Update() override { throw std::runtime_error("update failed"); }
};

TEST_F(LifecycleTest, FailingCallbackIsLoggedAndTheFrameGoesOn) {
    Engine::ScopedLogCapture log;
    // Added before the good one, so that its exception would cut off the other's Update if it got
    // out of the callback.
    auto thrower = GameObject::Create("bad")->AddComponent<Thrower>();
    GameObject::Create("good")->AddComponent<Recorder>();
    TakeJournal();
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), ElementsAre("good.Start", "good.Update", "good.LateUpdate"));
    auto entries = log->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Engine::LogLevel::Error);
    EXPECT_EQ(entries[0].text, "Update: std::runtime_error: update failed");
    EXPECT_EQ(entries[0].context, thrower.Get());
}

// Differs from Recorder in this one constant, so a difference between the two journals comes from
// it.
class EditModeRecorder : public Recorder {
public:
    static constexpr bool runInEditMode = true;
    using Recorder::Recorder;
};

TEST_F(LifecycleTest, InEditModeOnlyMarkedBehavioursRun) {
    auto settings = Engine::Application::settings();
    settings.platform = Engine::RuntimePlatform::WindowsEditor;
    settings.isPlaying = false;
    Engine::Application::Configure(settings);

    auto go = GameObject::Create("a");
    go->AddComponent<Recorder>("plain");
    go->AddComponent<EditModeRecorder>("marked");
    Engine::StepFrame(kStep);
    Engine::DestroyImmediate(go);
    EXPECT_THAT(TakeJournal(), ElementsAre("marked.Awake", "marked.OnEnable", "marked.Start", "marked.Update",
                                           "marked.LateUpdate", "marked.OnDisable", "marked.OnDestroy"));
}

class Toggler : public Recorder {
public:
    using Recorder::Recorder;

protected:
    void OnEnable() override {
        // The base call comes first so that t.OnEnable is noted before the OnDisable that
        // SetActive(false) brings about inside this callback.
        Recorder::OnEnable();
        gameObject()->SetActive(false);  // turns itself off at once
    }
};

TEST_F(LifecycleTest, CallbackThatChangesTheStateAgainIsFollowed) {
    auto go = GameObject::Create("a");
    auto t = go->AddComponent<Toggler>("t");
    EXPECT_THAT(TakeJournal(), ElementsAre("t.Awake", "t.OnEnable", "t.OnDisable"));
    EXPECT_FALSE(go->activeSelf());
    EXPECT_FALSE(t->isActiveAndEnabled());
    Engine::StepFrame(kStep);
    EXPECT_THAT(TakeJournal(), IsEmpty());
}

// A recorder that, from one of its callbacks, destroys a given object at once.
class Destroyer : public Recorder {
public:
    // Which of the two callbacks carries out the destruction; the other just makes its note.
    enum class From { OnDisable, OnDestroy };
    Destroyer(std::string label, From from) : Recorder(std::move(label)), _from(from) {}
    // Not owned. It can be set after AddComponent, since Awake and OnEnable do not use it, but has
    // to be set before the destruction that makes the callbacks read it.
    Engine::Object* target = nullptr;

protected:
    void OnDisable() override {
        Recorder::OnDisable();
        if (_from == From::OnDisable) Engine::DestroyImmediate(target);
    }
    void OnDestroy() override {
        Recorder::OnDestroy();
        if (_from == From::OnDestroy) Engine::DestroyImmediate(target);
    }

private:
    From _from;
};

// The child holds d, which destroys more from inside a callback, and o; the parent holds p. A
// destruction that begins inside another goes through its own OnDisable and OnDestroy passes,
// skipping the calls a behaviour has already had. In the last case d.OnDisable destroys the
// parent: p and o are disabled, then p, d and o get OnDestroy, and d gets no second OnDisable.
TEST_F(LifecycleTest, DestructionThatDestroysMoreCallsEachBehaviourOnce) {
    using From = Destroyer::From;
    struct Case {
        const char* what;
        From from;
        bool destroyTheChild;  // destroy the child's object first (else the behaviour alone)
        bool targetTheParent;  // the callback destroys the parent (else the behaviour's own object)
        std::vector<std::string> journal;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {"a behaviour destroyed alone destroys its object from OnDisable", From::OnDisable, false, false,
         {"d.OnDisable", "o.OnDisable", "d.OnDestroy", "o.OnDestroy"}},
        {"a behaviour destroyed alone destroys its object from OnDestroy", From::OnDestroy, false, false,
         {"d.OnDisable", "d.OnDestroy", "o.OnDisable", "o.OnDestroy"}},
        {"a child's OnDestroy destroys the parent", From::OnDestroy, true, true,
         {"d.OnDisable", "o.OnDisable", "d.OnDestroy", "p.OnDisable", "p.OnDestroy", "o.OnDestroy"}},
        {"a child's OnDisable destroys the parent", From::OnDisable, true, true,
         {"d.OnDisable", "p.OnDisable", "o.OnDisable", "p.OnDestroy", "d.OnDestroy", "o.OnDestroy"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto parent = GameObject::Create("parent");
        parent->AddComponent<Recorder>("p");
        auto child = GameObject::Create("child");
        child->transform()->SetParent(parent->transform());
        auto d = child->AddComponent<Destroyer>("d", c.from);
        child->AddComponent<Recorder>("o");
        d->target = c.targetTheParent ? static_cast<Engine::Object*>(parent.Get()) : child.Get();
        TakeJournal();
        if (c.destroyTheChild)
            Engine::DestroyImmediate(child);
        else
            Engine::DestroyImmediate(d);
        EXPECT_EQ(TakeJournal(), c.journal) << c.what;
        EXPECT_FALSE(d) << c.what;
        EXPECT_FALSE(child) << c.what;
        if (c.targetTheParent) {
            EXPECT_FALSE(parent) << c.what;
        }
        // In the cases that spare the parent it is still there with p. It is destroyed so that the
        // next case starts clear of it, and the frame afterwards shows that no dead behaviour is
        // still called.
        Engine::DestroyImmediate(parent);
        TakeJournal();
        Engine::StepFrame(kStep);
        EXPECT_THAT(TakeJournal(), IsEmpty()) << c.what;
    }
}

// Notes OnDestroy and OnRelease only.
class Releaser : public Engine::Behaviour {
public:
    explicit Releaser(std::string label) : _label(std::move(label)) {}

protected:
    void OnDestroy() override { Note(_label + ".OnDestroy"); }
    void OnRelease() override { Note(_label + ".OnRelease"); }

private:
    std::string _label;
};

// OnRelease does not depend on Awake: where OnDestroy is left out, because the object was never
// active or the behaviour is inert in edit mode, it is the one callback delivered. Where both
// come, it is the last.
TEST_F(LifecycleTest, OnReleaseFollowsEveryDestructionOnceAwokenOrNot) {
    enum class Way { Active, NeverActive, InertInEditMode, ItsObjectDestroyedFromOnDestroy };
    struct Case {
        const char* what;
        Way way;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"an awoken behaviour", Way::Active, {"r.OnDestroy", "r.OnRelease"}},
        {"one on an object that never was active", Way::NeverActive, {"r.OnRelease"}},
        {"one inert in edit mode", Way::InertInEditMode, {"r.OnRelease"}},
        {"one whose OnDestroy destroys its object",
         Way::ItsObjectDestroyedFromOnDestroy,
         {"r.OnDestroy", "r.OnRelease"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = Engine::Application::settings();
        // The editor platform is set in all four cases, because edit mode needs it; only isPlaying
        // varies.
        settings.platform = Engine::RuntimePlatform::WindowsEditor;
        settings.isPlaying = c.way != Way::InertInEditMode;
        Engine::Application::Configure(settings);
        auto go = GameObject::Create("a");
        // Has to come before AddComponent, which would otherwise call Awake.
        if (c.way == Way::NeverActive) go->SetActive(false);
        Ref<Engine::Behaviour> r;
        if (c.way == Way::ItsObjectDestroyedFromOnDestroy) {
            class Destroyer : public Releaser {
            public:
                using Releaser::Releaser;

            protected:
                void OnDestroy() override {
                    Releaser::OnDestroy();
                    // Destroys the object from within the destruction of one of its own
                    // behaviours, which is then reached again through the object; neither
                    // OnDestroy nor OnRelease may come twice.
                    Engine::DestroyImmediate(gameObject());
                }
            };
            r = go->AddComponent<Destroyer>("r");
        } else {
            r = go->AddComponent<Releaser>("r");
        }
        TakeJournal();
        Engine::DestroyImmediate(r);
        EXPECT_EQ(TakeJournal(), c.journal);
        EXPECT_FALSE(r);
        // The object is gone already in the last case; in the others it goes now, and neither way
        // may bring r another callback.
        Engine::DestroyImmediate(go);
        Engine::StepFrame(kStep);
        EXPECT_THAT(TakeJournal(), IsEmpty());
    }
}

}  // namespace
}  // namespace EngineTests
