// Engine objects, handles and destruction.

#include "EngineTest.h"

namespace EngineTests {
namespace {

using Engine::GameObject;
using Engine::HideFlags;
using Engine::Ref;

// A plain engine object rather than a component, so New can make it without a GameObject.
class Asset : public Engine::Object {
public:
    explicit Asset(std::string name = "asset") : Object(std::move(name)) {}
    int value = 7;
};

class Marker {
public:
    virtual ~Marker() = default;
    virtual int Mark() const = 0;
};

class Marked : public Engine::Behaviour, public Marker {
public:
    int Mark() const override { return 3; }
};

using ObjectTest = EngineTest;

// The handles tried are a copy, one of the base type and the one passed to DestroyImmediate.
// WasAssigned stays true on them, which tells a destroyed object from a handle that was never set
// or was Reset. Get() answers null, while -> throws.
TEST_F(ObjectTest, DestroyedObjectIsAbsentThroughEveryCopyOfItsHandle) {
    Ref<Asset> asset = Engine::New<Asset>("a");
    Ref<Asset> copy = asset;
    Ref<Engine::Object> base = asset;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value, 7);

    Engine::DestroyImmediate(asset);

    for (const Ref<Engine::Object>& r : {Ref<Engine::Object>(copy), base, Ref<Engine::Object>(asset)}) {
        EXPECT_FALSE(r);
        EXPECT_TRUE(r == nullptr);
        EXPECT_EQ(r.Get(), nullptr);
        EXPECT_TRUE(r.WasAssigned());
        EXPECT_THROW(r->name(), Engine::MissingObjectError);
    }
    EXPECT_TRUE(copy == base);  // both absent
    Ref<Asset> later = copy;    // copying and dropping an absent handle stays safe
    later.Reset();
    EXPECT_FALSE(later.WasAssigned());
}

TEST_F(ObjectTest, HandlesCompareByIdentityWhileAlive) {
    auto a = Engine::New<Asset>();
    auto b = Engine::New<Asset>();
    Ref<Engine::Object> a2 = a;
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == a.Get());
    EXPECT_FALSE(Ref<Asset>() == a);
    EXPECT_TRUE(Ref<Asset>() == nullptr);
    EXPECT_NE(a->instanceId(), b->instanceId());
    EXPECT_LT(a->instanceId(), b->instanceId());
}

TEST_F(ObjectTest, NameAndHideFlags) {
    auto a = Engine::New<Asset>("texture");
    EXPECT_EQ(a->name(), "texture");
    a->SetName("renamed");
    EXPECT_EQ(a->name(), "renamed");
    EXPECT_EQ(a->hideFlags(), HideFlags::None);
    // 52 is 32 + 16 + 4, so it holds both bits of the 20 checked below and one more. Casting from
    // the plain number ties the flags to their values: renumbering them breaks this test.
    a->SetHideFlags(static_cast<HideFlags>(52));
    EXPECT_EQ(a->hideFlags(), HideFlags::DontSave);
    EXPECT_TRUE(Engine::HasFlags(a->hideFlags(), HideFlags::DontUnloadUnusedAsset));
    EXPECT_EQ(static_cast<uint32_t>(HideFlags::DontSaveInEditor | HideFlags::DontSaveInBuild), 20u);
    EXPECT_EQ(static_cast<uint32_t>(HideFlags::HideAndDontSave), 61u);
}

// The name is shared with the object, so setting it through one component shows on the object and
// on its transform.
TEST_F(ObjectTest, ComponentIsNamedAfterItsObject) {
    auto go = GameObject::Create("panel");
    auto host = go->AddComponent<Host>();
    EXPECT_EQ(host->name(), "panel");
    host->SetName("other");
    EXPECT_EQ(go->name(), "other");
    EXPECT_EQ(go->transform()->name(), "other");
}

// Destroying through the interface handle reaches the component behind it, though Marker is not an
// engine class. The object itself stays and can be searched again.
TEST_F(ObjectTest, InterfaceHandleGoesAbsentWithItsComponent) {
    auto go = GameObject::Create();
    go->AddComponent<Marked>();
    Ref<Marker> marker = go->GetComponent<Marker>();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->Mark(), 3);
    Engine::DestroyImmediate(marker);
    EXPECT_FALSE(marker);
    EXPECT_FALSE(go->GetComponent<Marker>());
}

// Deferred destruction: the object stays alive and usable through the whole frame, in every
// phase, and is gone when the frame ends.
class Watcher : public Engine::Behaviour {
public:
    Ref<Asset> watched;

protected:
    void Update() override { Note(std::string("update:") + (watched ? "alive" : "gone")); }
    void LateUpdate() override { Note(std::string("late:") + (watched ? "alive" : "gone")); }
};

TEST_F(ObjectTest, DeferredDestructionTakesEffectAtTheEndOfTheFrame) {
    auto asset = Engine::New<Asset>();
    auto watcher = GameObject::Create()->AddComponent<Watcher>();
    watcher->watched = asset;
    Engine::StepFrame(0.01);  // Start, so the next frame updates
    // Drops what the first frame wrote, so the list expected below holds only the frame that ends
    // with the destruction.
    TakeJournal();

    Engine::Destroy(asset);
    EXPECT_TRUE(asset) << "Destroy between frames waits for the end of the next frame";
    // The asset comes in as a parameter because parameters are copied into the coroutine's frame.
    // A capture would live in the temporary lambda, which is gone before the routine resumes.
    watcher->StartRoutine([](Ref<Asset> a) -> Engine::Routine {
        co_await Engine::WaitForEndOfFrame{};
        Note(std::string("end of frame:") + (a ? "alive" : "gone"));
    }(asset));
    Engine::StepFrame(0.01);
    EXPECT_FALSE(asset);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("update:alive", "late:alive", "end of frame:alive"));
    // The routine has run to its end, so this frame writes only two notes.
    Engine::StepFrame(0.01);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("update:gone", "late:gone"));
}

class SelfDestroyer : public Engine::Behaviour {
public:
    bool immediate = true;
    int updates = 0;

protected:
    void Update() override {
        ++updates;
        if (immediate)
            Engine::DestroyImmediate(gameObject());
        else
            Engine::Destroy(gameObject());
        Note(gameObject()->name() + " still reachable in its own Update");  // memory kept until the frame returns
    }
};

// Both ways end the object within the first frame, after one Update. The second frame must add
// nothing to that single entry, and TakeJournal empties the journal for the next round.
TEST_F(ObjectTest, ObjectMayDestroyItselfFromItsOwnCallback) {
    for (bool immediate : {true, false}) {
        auto go = GameObject::Create("self");
        auto b = go->AddComponent<SelfDestroyer>();
        b->immediate = immediate;
        Engine::StepFrame(0.01);
        EXPECT_FALSE(go) << immediate;
        EXPECT_FALSE(b);
        Engine::StepFrame(0.01);
        EXPECT_EQ(TakeJournal().size(), 1u);
    }
}

TEST_F(ObjectTest, DestroyIgnoresNoneTwiceAndAlreadyDestroyed) {
    auto a = Engine::New<Asset>();
    Engine::Destroy(a);
    Engine::Destroy(a);
    Engine::Destroy(static_cast<Engine::Object*>(nullptr));
    Engine::DestroyImmediate(Ref<Asset>());
    Engine::StepFrame(0.01);
    EXPECT_FALSE(a);
    // The handle is now absent rather than pending, a different case from the repeated call above.
    Engine::Destroy(a);
    Engine::DestroyImmediate(a);
    Engine::StepFrame(0.01);
}

// The frame still reaches its end after the pending destroy, so a single OnDisable and OnDestroy
// show that the object is not taken down twice. Start is missing because no frame ran before the
// destruction.
TEST_F(ObjectTest, DestroyImmediateOverridesAPendingDestroy) {
    auto go = GameObject::Create();
    auto r = go->AddComponent<Recorder>("r");
    Engine::Destroy(go);
    Engine::DestroyImmediate(go);
    EXPECT_FALSE(go);
    Engine::StepFrame(0.01);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"));
}

TEST_F(ObjectTest, TransformCannotBeDestroyedAlone) {
    Engine::ScopedLogCapture log;
    auto go = GameObject::Create("holder");
    Engine::DestroyImmediate(go->transform());
    Engine::Destroy(go->transform());
    // A deferred destruction takes effect only when a frame ends, so the checks that the transform
    // survived have to wait for one.
    Engine::StepFrame(0.01);
    EXPECT_TRUE(go);
    EXPECT_TRUE(Ref<Engine::Transform>(go->transform()));
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 2u);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "\"holder\""));
}

// A component needs an object to belong to, which AddComponent and GameObject::Create provide and
// New does not.
TEST_F(ObjectTest, ComponentsAreMadeOnlyOnAnObject) {
    EXPECT_THROW(Engine::New<Marked>(), std::logic_error);
    EXPECT_THROW(Engine::New<Engine::Transform>(), std::logic_error);
}

// DontDestroyOnLoad does not hold an object back from a reset, and the reset still runs OnDisable
// and OnDestroy.
TEST_F(ObjectTest, ResetDestroysEverythingTheEngineOwns) {
    auto asset = Engine::New<Asset>();
    auto go = GameObject::Create();
    auto r = go->AddComponent<Recorder>("r");
    Engine::DontDestroyOnLoad(go);
    Engine::ResetForTests();
    EXPECT_FALSE(asset);
    EXPECT_FALSE(go);
    EXPECT_FALSE(r);
    EXPECT_THAT(TakeJournal(), testing::ElementsAre("r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"));
    EXPECT_TRUE(Engine::SceneManager::GetRootObjects().empty());
    EXPECT_EQ(Engine::Time::frameCount(), 0);
}

}  // namespace
}  // namespace EngineTests
