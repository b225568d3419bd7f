// The key-frame animation player: values written in the frame's animation step, before
// LateUpdate, then one after-animation notification per component.

#include <string>
#include <vector>

#include "UiTest.h"

namespace {

using namespace Engine;
using UiTests::UiTest;

// One list shared by all callbacks, so that it shows their order within a frame. It outlives a
// test, which is why the fixture empties it.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

class Animated : public Behaviour, public IAnimatable {
public:
    // A value that no track holds, so an event with -1 was recorded before the first write.
    float alpha = -1;
    Color tint;
    Vector4 offset;
    int notifications = 0;

    // Hands out pointers to the fields, through which the player's values arrive. An unknown name
    // gives an empty value, which makes the player skip that track.
    AnimatedValue GetAnimatedValue(std::string_view name) override {
        if (name == "alpha") return &alpha;
        if (name == "tint") return &tint;
        if (name == "offset") return &offset;
        return {};
    }
    void OnDidApplyAnimationProperties() override {
        ++notifications;
        Events().push_back("notified alpha=" + std::to_string(alpha));
    }

protected:
    void Update() override { Events().push_back("update alpha=" + std::to_string(alpha)); }
    void LateUpdate() override { Events().push_back("late alpha=" + std::to_string(alpha)); }
};

class AnimationTest : public UiTest {
protected:
    AnimationTest() { Events().clear(); }
    Ref<GameObject> go = GameObject::Create("Animated");
    // Must stay below `go`: members are initialised in the order of declaration, and this one uses
    // it.
    Ref<Animated> target = go->AddComponent<Animated>();
};

TEST_F(AnimationTest, WritesBeforeLateUpdateAndNotifiesOncePerFrame) {
    auto player = go->AddComponent<KeyframeAnimation>();
    player->AddTrack("alpha", std::vector<Keyframe<float>>{{0, 0}, {1, 1}});
    player->AddTrack("tint", std::vector<Keyframe<Color>>{{0, Color(0, 0, 0, 0)}, {1, Color(1, 0.5f, 0, 1)}});
    // The keys are given in reverse time order on purpose; the values must come out as if they
    // were sorted.
    player->AddTrack("offset", std::vector<Keyframe<Vector4>>{{1, {2, 4, 6, 8}}, {0, {0, 0, 0, 0}}});

    // The first frame samples time 0, not 0.5, so alpha becomes 0. Update still sees -1 because it
    // runs before the animation step.
    StepFrame(0.5);
    EXPECT_THAT(Events(),
                testing::ElementsAre("update alpha=-1.000000", "notified alpha=0.000000", "late alpha=0.000000"));
    StepFrame(0.5);
    EXPECT_EQ(target->alpha, 0.5f);
    EXPECT_EQ(target->tint, Color(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(target->offset, (Vector4{1, 2, 3, 4}));
    StepFrame(0.5);
    EXPECT_EQ(target->alpha, 1);
    // Three tracks over three frames give 3 notifications, not 9: one per component and frame.
    EXPECT_EQ(target->notifications, 3);
    // The third frame reached time 1, the length of the tracks: it wrote the last keys and ended
    // the playback.
    EXPECT_FALSE(player->isPlaying());

    StepFrame(0.5);
    EXPECT_EQ(target->notifications, 3) << "a stopped player writes nothing";
    player->Play();
    StepFrame(0.5);
    // Play starts again from the beginning, so its first frame writes the key at time 0.
    EXPECT_EQ(target->alpha, 0);
    EXPECT_EQ(target->notifications, 4);
}

TEST_F(AnimationTest, LoopingWrapsRoundTheLength) {
    auto player = go->AddComponent<KeyframeAnimation>();
    player->SetLoop(true);
    player->AddTrack("alpha", std::vector<Keyframe<float>>{{0, 0}, {1, 10}});
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        StepFrame(0.375);
        seen.push_back(target->alpha);
    }
    // The times are 0, 0.375, 0.75, then 1.125 wrapped to 0.125, 0.5 and 0.875, each multiplied by
    // 10. These are exact binary fractions, so plain equality works.
    EXPECT_THAT(seen, testing::ElementsAre(0, 3.75f, 7.5f, 1.25f, 5, 8.75f));
}

TEST_F(AnimationTest, ADisabledPlayerWritesNothing) {
    auto player = go->AddComponent<KeyframeAnimation>();
    player->AddTrack("alpha", std::vector<Keyframe<float>>{{0, 3}});
    player->SetEnabled(false);
    StepFrame(0.1);
    EXPECT_EQ(target->notifications, 0);
    player->SetEnabled(true);
    StepFrame(0.1);
    EXPECT_EQ(target->alpha, 3);
}

TEST_F(AnimationTest, AValueThatIsNotThereIsSkippedWithOneWarning) {
    ScopedLogCapture log;
    auto player = go->AddComponent<KeyframeAnimation>();
    player->AddTrack("missing", std::vector<Keyframe<float>>{{0, 1}});
    player->AddTrack("tint", std::vector<Keyframe<float>>{{0, 1}});  // a colour, not a float
    player->AddTrack("alpha", std::vector<Keyframe<float>>{{0, 2}, {1, 2}});

    StepFrames(3, 0.1);

    EXPECT_EQ(target->alpha, 2);
    // One warning for each of the two unusable tracks, not one per frame, and the good track
    // beside them still plays.
    EXPECT_EQ(log->Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log->AnyContaining(LogLevel::Warning, "\"missing\""));
}

}  // namespace
