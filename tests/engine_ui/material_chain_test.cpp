// The material-modifier chain of UI graphics: its order, its input, the rebuild marks and
// when rebuilds happen, and the stencil variant under masks.

#include <string>
#include <vector>

#include "UiTest.h"

namespace {

using namespace Engine;
using UiTests::UiTest;

// The log of chain calls, shared by all taggers, with entries such as "B<A": modifier B was given
// the material named A.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// A modifier that notes what it was given and answers a material of its own, named after it.
class Tagger : public Behaviour, public UI::IMaterialModifier {
public:
    explicit Tagger(std::string tag) : _tag(std::move(tag)) {}

    // Makes its own material on the first call and returns the same one from then on, so the next
    // modifier's entry shows this tag as its input. An empty base is noted as "none".
    Ref<Material> GetModifiedMaterial(const Ref<Material>& base) override {
        Calls().push_back(_tag + "<" + (base ? base->name() : std::string("none")));
        given = base;
        if (!_own) _own = Material::Create(UIShaders::Default(), _tag);
        return _own;
    }

    // The input of the latest call, kept so that tests can check its identity and its properties,
    // not just its name.
    Ref<Material> given;

protected:
    // Switching a modifier on or off changes the chain's result, but the graphic rebuilds only
    // when marked, so the modifier has to mark it both ways.
    void OnEnable() override { Mark(); }
    void OnDisable() override { Mark(); }

private:
    void Mark() {
        if (auto g = GetComponent<UI::Graphic>()) g->SetMaterialDirty();
    }
    std::string _tag;
    Ref<Material> _own;
};

class MaterialChainTest : public UiTest {
protected:
    // The list is static and would otherwise still hold the calls of the test before.
    MaterialChainTest() { Calls().clear(); }

    // Returns the calls made since the last take and empties the list, so each check covers only
    // the steps just before it. Calling it without using the result drops the calls of the setup.
    std::vector<std::string> TakeCalls() { return std::exchange(Calls(), {}); }

    Ref<Canvas> canvas = MakeCanvas({100, 100});
};

TEST_F(MaterialChainTest, ModifiersRunInComponentOrderEachGivenThePreviousResult) {
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->SetMaterial(Material::Create(UIShaders::Default(), "Base"));
    image->gameObject()->AddComponent<Tagger>("A");
    image->gameObject()->AddComponent<Tagger>("B");

    StepFrame(0.02);

    // A is given the graphic's own material and B is given A's result; the last result is the one
    // used for rendering.
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("A<Base", "B<A"));
    EXPECT_EQ(image->materialForRendering()->name(), "B");
}

TEST_F(MaterialChainTest, WithoutAnOwnMaterialTheChainStartsFromTheCanvasDefault) {
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    auto tagger = image->gameObject()->AddComponent<Tagger>("A");

    StepFrame(0.02);

    ASSERT_TRUE(tagger->given);
    // No material was set on the image, so the chain's input is the very object the canvas holds,
    // not a copy of it.
    EXPECT_EQ(tagger->given, canvas->defaultMaterial());
    EXPECT_EQ(tagger->given->shader(), Shader::Find("UI/Default"));
    EXPECT_EQ(image->material(), canvas->defaultMaterial());
}

TEST_F(MaterialChainTest, ADisabledModifierIsLeftOutAndItsChangeMarksTheGraphic) {
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->SetMaterial(Material::Create(UIShaders::Default(), "Base"));
    auto a = image->gameObject()->AddComponent<Tagger>("A");
    image->gameObject()->AddComponent<Tagger>("B");
    StepFrame(0.02);
    TakeCalls();

    a->SetEnabled(false);
    StepFrame(0.02);
    // B now gets the base directly. That it ran at all shows that the mark from A's OnDisable
    // reached the graphic.
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("B<Base"));

    a->SetEnabled(true);
    StepFrame(0.02);
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("A<Base", "B<A"));
}

TEST_F(MaterialChainTest, MarksCoalesceToOneRebuildPerFrameAndNoMarkMeansNoRebuild) {
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->gameObject()->AddComponent<Tagger>("A");
    StepFrame(0.02);
    TakeCalls();

    StepFrame(0.02);
    // A frame without a mark must not run the chain, or every graphic would be rebuilt in every
    // frame.
    EXPECT_TRUE(TakeCalls().empty());

    image->SetMaterialDirty();
    image->SetMaterialDirty();
    // The third mark, made by the setter itself. The one rebuild that follows has to see the
    // newest material, "Other".
    image->SetMaterial(Material::Create(UIShaders::Default(), "Other"));
    EXPECT_TRUE(TakeCalls().empty()) << "the chain waits for the frame's UI rebuild";
    StepFrame(0.02);
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("A<Other"));
    StepFrame(0.02);
    EXPECT_TRUE(TakeCalls().empty());
}

// Marks the graphic in LateUpdate, as late-frame property checks do.
class LateMarker : public Behaviour {
protected:
    // Marks again in every frame it lives through, so a test that uses it should count calls over
    // a single frame. It needs a graphic on the same object.
    void LateUpdate() override { GetComponent<UI::Graphic>()->SetMaterialDirty(); }
};

TEST_F(MaterialChainTest, AMarkMadeInLateUpdateIsRebuiltInTheSameFrame) {
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->gameObject()->AddComponent<Tagger>("A");
    StepFrame(0.02);
    TakeCalls();
    // Added only after the first rebuild has been taken, so the next call can come only from the
    // mark made in LateUpdate.
    image->gameObject()->AddComponent<LateMarker>();

    StepFrame(0.02);  // Start, then LateUpdate marks, then the rebuild
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("A<Default UI Material"));
}

TEST_F(MaterialChainTest, AnInactiveGraphicIsRebuiltOnlyOnceItIsActiveAgain) {
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->gameObject()->AddComponent<Tagger>("A");
    StepFrame(0.02);
    TakeCalls();

    image->gameObject()->SetActive(false);
    image->SetMaterialDirty();
    StepFrame(0.02);
    EXPECT_TRUE(TakeCalls().empty());

    image->gameObject()->SetActive(true);
    // Marked again after the activation, so the test does not depend on whether the mark made
    // while inactive was kept.
    image->SetMaterialDirty();
    StepFrame(0.02);
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("A<Default UI Material"));
}

// One nesting of masks and the stencil value it should give the image below. The name becomes the
// test's suffix.
struct StencilCase {
    const char* name;
    // clang-format off
    int masks;               // nested masks above the image
    int disabledMask;        // 1-based index of a mask whose component is disabled; 0: none
    float expectedStencil;   // what the chain's input carries; 0: the base material itself
};
// clang-format on

const StencilCase kStencils[] = {
    {"NoMask", 0, 0, 0},
    {"OneMask", 1, 0, 1},
    {"TwoNestedMasks", 2, 0, 2},
    {"TwoMasksOneDisabled", 2, 1, 1},
};

class StencilVariant : public MaterialChainTest, public testing::WithParamInterface<StencilCase> {};

TEST_P(StencilVariant, TheChainInputCarriesTheMaskDepth) {
    const StencilCase& c = GetParam();
    auto base = Material::Create(UIShaders::Default(), "Base");
    Transform* parent = canvas->transform();
    std::vector<Ref<UI::Mask>> masks;
    for (int i = 0; i < c.masks; ++i) {
        auto maskImage = MakeChild<UI::Image>(parent, "Mask" + std::to_string(i + 1), {0, 0}, {50, 50});
        masks.push_back(maskImage->gameObject()->AddComponent<UI::Mask>());
        // Each mask becomes the parent of the next, so the image ends up below all of them.
        parent = maskImage->transform();
    }
    // Turns the 1-based number into an index. In "TwoMasksOneDisabled" the outer mask, index 0, is
    // switched off, so the depth is 1, not 2.
    if (c.disabledMask) masks[static_cast<size_t>(c.disabledMask - 1)]->SetEnabled(false);
    auto image = MakeChild<UI::Image>(parent, "Image", {0, 0}, {10, 10});
    image->SetMaterial(base);
    auto tagger = image->gameObject()->AddComponent<Tagger>("A");

    StepFrame(0.02);

    ASSERT_TRUE(tagger->given);
    // The expected value is a float because the material property is read as one; the depth is a
    // whole number, hence the cast.
    EXPECT_EQ(image->stencilDepth(), static_cast<int>(c.expectedStencil));
    if (c.expectedStencil == 0) {
        // Without an enabled mask above it no variant is made, and the modifier gets the base
        // object itself.
        EXPECT_EQ(tagger->given, base);
    } else {
        EXPECT_NE(tagger->given, base) << "a copy, not the material itself";
        EXPECT_EQ(tagger->given->shader(), base->shader());
        EXPECT_EQ(tagger->given->GetFloat("_Stencil"), c.expectedStencil);
        EXPECT_EQ(tagger->given->GetInt("_Stencil"), static_cast<int>(c.expectedStencil));
    }
    // Other graphics may share the base material, so the stencil value must be written only to the
    // variant.
    EXPECT_EQ(base->GetFloat("_Stencil"), 0) << "the base material is left alone";
}

INSTANTIATE_TEST_SUITE_P(Masks, StencilVariant, testing::ValuesIn(kStencils),
                         [](const testing::TestParamInfo<StencilCase>& info) { return std::string(info.param.name); });

TEST_F(MaterialChainTest, AMaskAboveANestedCanvasCountsForTheGraphicsInIt) {
    auto maskImage = MakeChild<UI::Image>(canvas->transform(), "Mask", {0, 0}, {50, 50});
    maskImage->gameObject()->AddComponent<UI::Mask>();
    auto nested = MakeChild<Canvas>(maskImage->transform(), "Nested", {0, 0}, {50, 50});
    auto image = MakeChild<UI::Image>(nested->transform(), "Image", {0, 0}, {10, 10});

    StepFrame(0.02);

    EXPECT_EQ(image->canvas(), nested);
    // The image belongs to the nested canvas, yet the count of masks goes on above that canvas and
    // finds the one outside it.
    EXPECT_EQ(image->stencilDepth(), 1);
    EXPECT_EQ(image->materialForRendering()->GetFloat("_Stencil"), 1);
}

TEST_F(MaterialChainTest, EnablingAMaskOrMovingUnderOneMarksTheGraphicsBelow) {
    auto maskImage = MakeChild<UI::Image>(canvas->transform(), "Mask", {0, 0}, {50, 50});
    auto mask = maskImage->gameObject()->AddComponent<UI::Mask>();
    auto inside = MakeChild<UI::Image>(maskImage->transform(), "Inside", {0, 0}, {10, 10});
    auto insideTagger = inside->gameObject()->AddComponent<Tagger>("In");
    auto outside = MakeChild<UI::Image>(canvas->transform(), "Outside", {0, 0}, {10, 10});
    auto outsideTagger = outside->gameObject()->AddComponent<Tagger>("Out");
    StepFrame(0.02);
    EXPECT_EQ(insideTagger->given->GetFloat("_Stencil"), 1);
    TakeCalls();

    mask->SetEnabled(false);
    StepFrame(0.02);
    // Only the graphic below the mask is rebuilt; "Out" is missing because nothing above it
    // changed.
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("In<Default UI Material"));
    EXPECT_EQ(insideTagger->given, canvas->defaultMaterial());

    mask->SetEnabled(true);
    // With false the local values stay as they are, instead of being changed to hold the world
    // position.
    outside->transform()->SetParent(maskImage->transform(), false);
    StepFrame(0.02);
    // Two graphics are rebuilt in this frame and the test does not fix their order. The name shows
    // that the input is the stencil variant of the default material.
    EXPECT_THAT(TakeCalls(), testing::UnorderedElementsAre("In<Default UI Material (stencil 1)",
                                                           "Out<Default UI Material (stencil 1)"));
    EXPECT_EQ(outsideTagger->given->GetFloat("_Stencil"), 1);
}

TEST_F(MaterialChainTest, TheStencilVariantIsRefilledFromItsBaseOnEveryRebuild) {
    auto maskImage = MakeChild<UI::Image>(canvas->transform(), "Mask", {0, 0}, {50, 50});
    maskImage->gameObject()->AddComponent<UI::Mask>();
    auto base = Material::Create(UIShaders::Default(), "Base");
    auto image = MakeChild<UI::Image>(maskImage->transform(), "Image", {0, 0}, {10, 10});
    image->SetMaterial(base);
    auto tagger = image->gameObject()->AddComponent<Tagger>("A");
    StepFrame(0.02);
    // Kept from the first rebuild, to tell a refilled variant from a new one.
    const Ref<Material> first = tagger->given;

    base->SetColor("_Color", Color(1, 0, 0, 1));
    image->SetMaterialDirty();
    StepFrame(0.02);

    EXPECT_EQ(tagger->given, first) << "the same variant, refilled";
    // The colour was changed on the base alone after the variant was made, so the rebuild has to
    // copy the properties again and then set the stencil value once more.
    EXPECT_EQ(tagger->given->GetColor("_Color"), Color(1, 0, 0, 1));
    EXPECT_EQ(tagger->given->GetFloat("_Stencil"), 1);
}

TEST_F(MaterialChainTest, TheStencilVariantOfAGraphicThatWasNeverActiveGoesWithIt) {
    auto maskImage = MakeChild<UI::Image>(canvas->transform(), "Mask", {0, 0}, {50, 50});
    maskImage->gameObject()->AddComponent<UI::Mask>();
    auto go = GameObject::Create<RectTransform>("Image");
    // Inactive before the image is added, so the image is never enabled. Cleanup that hangs on
    // disabling alone would miss its variant.
    go->SetActive(false);
    go->transform()->SetParent(maskImage->transform(), false);
    auto image = go->AddComponent<UI::Image>();
    // Called directly, because the rebuild within a frame passes over inactive graphics.
    image->Rebuild();
    const Ref<Material> variant = image->materialForRendering();
    ASSERT_TRUE(variant);
    ASSERT_EQ(variant->GetFloat("_Stencil"), 1);

    DestroyImmediate(image);
    // Leaves room for a variant whose destruction is put off to the end of the frame.
    StepFrame(0.02);

    // The local Ref does not keep the material alive; it tests as false once the image's variant
    // has been destroyed with it.
    EXPECT_FALSE(variant);
}

TEST_F(MaterialChainTest, TheChainRunsInEditModeToo) {
    ApplicationSettings settings = Application::settings();
    settings.platform = RuntimePlatform::WindowsEditor;
    settings.isPlaying = false;
    Application::Configure(settings);
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->gameObject()->AddComponent<Tagger>("A");  // inert in edit mode: marks nothing itself

    StepFrame(0.02);

    // The tagger's OnEnable does not run here, so the mark comes from the image, and the modifier
    // is still asked for its material.
    EXPECT_THAT(TakeCalls(), testing::ElementsAre("A<Default UI Material"));
}

}  // namespace
