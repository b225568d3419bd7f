// Buffered material copies: their names and flags, when the buffer is kept, made again and
// destroyed (by mode), editor copies, and disabled or material-less modifiers.

#include <optional>
#include <string>

#include "EffectsTest.h"

namespace {

using namespace Engine;
using namespace UIEffects;
using EffectsTests::EffectsTest;

// Builds the whole scene in the constructor, so each test body starts with the canvas, image,
// override and counter in place. Suites that pick play or edit mode derive from EffectsTest
// instead, because SetPlaying has to run before the components are added.
class BufferedMaterialTest : public EffectsTest {
protected:
    BufferedMaterialTest() { Build(); }
};

// ---- Names ----

struct NameCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only characters
    // that gtest accepts there.
    const char* name;
    std::optional<float> incomingStencil;  // "_Stencil" of the incoming material; none: absent
    const char* expected;
};

// Only a stencil above zero adds the MASKED suffix: absent, 0 and -1 all give the plain name,
// while 2.0f is printed as "2", without decimals.
const NameCase kNames[] = {
    // clang-format off
    {"StencilAbsent", std::nullopt, "Glow OVERRIDE"},
    {"StencilZero", 0.0f, "Glow OVERRIDE"},
    {"StencilNegative", -1.0f, "Glow OVERRIDE"},
    {"StencilOne", 1.0f, "Glow OVERRIDE MASKED 1"},
    {"StencilTwo", 2.0f, "Glow OVERRIDE MASKED 2"},
};
// clang-format on

class BufferName : public BufferedMaterialTest, public testing::WithParamInterface<NameCase> {};

// The two materials have different names, so the expected "Glow" can only come from the image's
// own material, while the stencil is set on the incoming one alone.
TEST_P(BufferName, ComesFromTheGraphicsMaterialAndTheStencilFromTheIncomingOne) {
    // The incoming material is another than the graphic's own, as the masks' variant is.
    auto incoming = Material::Create(GlowShader(false), "Incoming");
    // The incoming shader declares no "_Stencil", so skipping this leaves the property absent
    // rather than zero. With a value, the material carries a property that its shader lacks, and
    // the override still has to read it.
    if (GetParam().incomingStencil) incoming->SetFloat("_Stencil", *GetParam().incomingStencil);

    // Asks the override directly, without a rebuild of the image, so no mask or other modifier has
    // a part in the result.
    auto buffer = effect->GetModifiedMaterial(incoming);

    ASSERT_TRUE(buffer);
    EXPECT_NE(buffer, incoming);
    EXPECT_EQ(buffer->name(), GetParam().expected);
    EXPECT_EQ(buffer->hideFlags(), HideFlags::DontSaveInEditorAndBuild);
    // Pins the number behind the enumerator too: renumbering the enum would pass the check above
    // but fail here.
    EXPECT_EQ(static_cast<int>(buffer->hideFlags()), 20);
    EXPECT_EQ(buffer->shader(), incoming->shader());
}

INSTANTIATE_TEST_SUITE_P(Stencils, BufferName, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(BufferedMaterialTest, AGraphicInsideTwoMasksRendersWithAMaskedBuffer) {
    auto outer = MakeImage(canvas->transform(), "Outer", {0, 0}, {20, 20});
    outer->gameObject()->AddComponent<UI::Mask>();
    auto inner = MakeImage(outer->transform(), "Inner", {0, 0}, {20, 20});
    inner->gameObject()->AddComponent<UI::Mask>();
    // Two masks now lie above the image, hence the depth of 2 in the name and in "_Stencil".
    image->transform()->SetParent(inner->transform(), false);

    auto rendered = Rendered();

    EXPECT_EQ(rendered->name(), "Glow OVERRIDE MASKED 2");
    EXPECT_EQ(rendered->GetFloat("_Stencil"), 2) << "the variant's values are copied into the buffer";
    // The depth must reach the buffer without being written to the shared material, which other
    // graphics could be using.
    EXPECT_EQ(glow->GetFloat("_Stencil"), 0);
}

TEST_F(BufferedMaterialTest, TheBufferNameFollowsTheStencilDepthAsTheGraphicMoves) {
    auto outer = MakeImage(canvas->transform(), "Outer", {0, 0}, {20, 20});
    outer->gameObject()->AddComponent<UI::Mask>();
    auto inner = MakeImage(outer->transform(), "Inner", {0, 0}, {20, 20});
    inner->gameObject()->AddComponent<UI::Mask>();
    struct Move {
        Transform* parent;
        int depth;
        const char* name;
    };
    // Goes deeper, back up, out of all masks and then straight from depth 0 to 2, so a name that
    // is set only once, or whose suffix is never dropped, fails at some step.
    const Move moves[] = {
        {outer->transform(), 1, "Glow OVERRIDE MASKED 1"}, {inner->transform(), 2, "Glow OVERRIDE MASKED 2"},
        {outer->transform(), 1, "Glow OVERRIDE MASKED 1"}, {canvas->transform(), 0, "Glow OVERRIDE"},
        {inner->transform(), 2, "Glow OVERRIDE MASKED 2"},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        image->transform()->SetParent(move.parent, false);
        // Nothing here marks the image by hand, so the move itself has to lead to a rebuild;
        // otherwise the buffer of the previous parent would still be rendered.
        const Ref<Material> rendered = Rendered();
        EXPECT_EQ(rendered->GetInt("_Stencil"), move.depth);
        EXPECT_EQ(rendered->name(), move.name);
    }
}

TEST_F(BufferedMaterialTest, AGraphicWithoutAnOwnMaterialNamesTheBufferAfterTheCanvasDefault) {
    // With no material of its own the image falls back to the canvas default, and the buffer's
    // name follows that fallback.
    image->SetMaterial(nullptr);
    EXPECT_EQ(Rendered()->name(), "Default UI Material OVERRIDE");
}

TEST_F(BufferedMaterialTest, WithoutAGraphicEachCopyWarnsAndIsNamedAfterTheIncomingMaterial) {
    auto bare = GameObject::Create<RectTransform>("Bare");
    auto lone = bare->AddComponent<GraphicMaterialOverride>();
    auto incoming = Material::Create(GlowShader(), "Incoming");
    // Capturing starts after the component is added, so the log holds just what the two copies
    // below report.
    ScopedLogCapture log;

    auto buffer = lone->GetModifiedMaterial(incoming);
    auto editor = lone->GetEditorMaterial(incoming);

    EXPECT_EQ(buffer->name(), "Incoming OVERRIDE");
    EXPECT_EQ(editor->name(), "Incoming EDITOR");
    // ElementsAre is exact about the count: one warning for the buffer and one for the editor
    // copy, so warning only the first time would fail.
    EXPECT_THAT(log->Texts(LogLevel::Warning), testing::ElementsAre("No graphic found", "No graphic found"));
    lone->SetMaterialDirty();  // nothing to mark, and no failure
}

// ---- Editor copies ----

TEST_F(BufferedMaterialTest, EditorCopiesAreModifiedNewCopiesNeitherOfThemTheBuffer) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    tint->SetPropertyValue({0, 0, 1, 1});
    // The buffer is made before the editor copies, so the identity checks below have something to
    // compare with and the last one can show that it was kept.
    auto buffer = Rendered();

    auto first = effect->GetEditorMaterial(glow);
    auto second = effect->GetEditorMaterial(glow);

    EXPECT_EQ(first->name(), "Glow EDITOR");
    EXPECT_EQ(second->name(), "Glow EDITOR");
    EXPECT_NE(first, second);
    EXPECT_NE(first, buffer);
    EXPECT_NE(second, buffer);
    EXPECT_EQ(first->hideFlags(), HideFlags::DontSaveInEditorAndBuild);
    // Blue comes from the child component, where the shader's default is red, so editor copies go
    // through the property components just as the buffer does.
    EXPECT_EQ(first->GetColor("_Color"), Color(0, 0, 1, 1));
    EXPECT_EQ(first->GetFloat("_Value"), 0.5f) << "the other values are the incoming material's";
    EXPECT_EQ(Rendered(), buffer) << "the buffer is not touched";
}

// GetModifiedMaterial hands the incoming material back when the override is disabled;
// GetEditorMaterial still makes a copy, so the two must not share that early return.
TEST_F(BufferedMaterialTest, EditorCopiesIgnoreTheEnabledFlagAndCarryTheStencil) {
    effect->SetEnabled(false);
    auto incoming = Material::Create(GlowShader(), "Incoming");
    incoming->SetFloat("_Stencil", 2);

    auto copy = effect->GetEditorMaterial(incoming);

    EXPECT_EQ(copy->name(), "Glow EDITOR MASKED 2");
    // A missing material is an error here, whereas GetModifiedMaterial answers null with null.
    EXPECT_THROW(effect->GetEditorMaterial(nullptr), std::invalid_argument);
}

// ---- Keeping, replacing and destroying the buffer ----

TEST_F(BufferedMaterialTest, TheSameIncomingMaterialGivesTheSameBufferRefilled) {
    auto first = effect->GetModifiedMaterial(glow);
    // Changed after the first copy was made: the second call must return the same object and still
    // pick up 0.75, so reusing the buffer may not skip the copying of values.
    glow->SetFloat("_Value", 0.75f);

    auto second = effect->GetModifiedMaterial(glow);

    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetFloat("_Value"), 0.75f);
}

TEST_F(BufferedMaterialTest, AValueWrittenOnAnEarlierRebuildSurvivesOnlyIfWrittenAgain) {
    auto value = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value");
    value->SetPropertyValue(0.9f);
    EXPECT_EQ(Rendered()->GetFloat("_Value"), 0.9f);

    // Disabling has to mark the graphic by itself, since the test does not. The refill then starts
    // from the incoming material, and "_Value" drops from 0.9 to the shader's default of 0.5.
    value->SetEnabled(false);

    EXPECT_EQ(Rendered()->GetFloat("_Value"), 0.5f);
}

// ---- What a rebuild starts from ----

// A property that the incoming material lacks, written by a component that then stops.
enum class Lacking { FloatOnGlow, ScaleAndOffsetOnDetailTex, ColourOnAShaderThatDeclaresNothing };
enum class Stop { Disabled, Destroyed };

struct LackingCase {
    const char* name;
    Lacking what;
};

const LackingCase kLacking[] = {{"FloatOnGlow", Lacking::FloatOnGlow},
                                {"ScaleAndOffsetOnDetailTex", Lacking::ScaleAndOffsetOnDetailTex},
                                {"ColourOnAShaderThatDeclaresNothing", Lacking::ColourOnAShaderThatDeclaresNothing}};

struct StopCase {
    const char* name;
    Stop stop;
};

const StopCase kStops[] = {{"Disabled", Stop::Disabled}, {"Destroyed", Stop::Destroyed}};

class RebuildStart : public BufferedMaterialTest,
                     public testing::WithParamInterface<std::tuple<LackingCase, StopCase>> {};

// A refill that merely overwrites the properties of the incoming material would leave the extra
// one behind in the reused buffer. Each case writes such a property, stops its component and
// expects the property to be gone, not just reset.
TEST_P(RebuildStart, AValueForAPropertyTheIncomingMaterialLacksGoesWhenItsComponentStops) {
    const auto& [lacking, stop] = GetParam();
    Ref<Behaviour> component;
    std::string property;
    switch (lacking.what) {
        case Lacking::FloatOnGlow: {
            // The assignment inside the argument passes the name on and also keeps it for the id
            // looked up after the switch.
            auto c = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), property = "_Glow");
            c->SetPropertyValue(2);
            component = c;
            break;
        }
        case Lacking::ScaleAndOffsetOnDetailTex: {
            auto c = AddProperty<GraphicPropertyOverrideScaleAndOffset>(graphicObject(), property = "_DetailTex");
            // Scale and offset differ from the defaults of (1, 1) and (0, 0), so leftovers would
            // show in the checks at the end.
            c->SetPropertyValue({Texture2D::Create(1, 1, "detail"), {2, 3}, {0.5f, 0.25f}});
            component = c;
            break;
        }
        case Lacking::ColourOnAShaderThatDeclaresNothing: {
            // Stored in the fixture's glow as well, because the later checks compare the buffer
            // with the material that the image really has.
            glow = Material::Create(Shader::Create("Test/Bare"), "Glow");
            image->SetMaterial(glow);
            auto c = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), property = "_Color");
            c->SetPropertyValue({0, 0, 1, 1});
            component = c;
            break;
        }
    }
    const int id = PropertyToID(property);
    const Ref<Material> written = Rendered();
    ASSERT_NE(written, glow);
    ASSERT_TRUE(written->HasProperty(id)) << "the component's value is in the copy";

    // Both ways have to mark the graphic on their own. The immediate destruction takes the child
    // object away before the next rebuild looks for components.
    if (stop.stop == Stop::Disabled)
        component->SetEnabled(false);
    else
        DestroyImmediate(component->gameObject());
    const Ref<Material> rebuilt = Rendered();

    EXPECT_EQ(rebuilt, written) << "the same buffer, refilled";
    EXPECT_FALSE(rebuilt->HasProperty(id));
    EXPECT_FALSE(glow->HasProperty(id));
    // Reading an absent property gives the defaults, so these three checks hold in every case,
    // including those that never wrote a scale or colour.
    EXPECT_EQ(rebuilt->GetTextureScale(id), Vector2(1, 1));
    EXPECT_EQ(rebuilt->GetTextureOffset(id), Vector2(0, 0));
    EXPECT_EQ(rebuilt->GetColor(id), Color());
}

INSTANTIATE_TEST_SUITE_P(Properties, RebuildStart,
                         testing::Combine(testing::ValuesIn(kLacking), testing::ValuesIn(kStops)),
                         [](const testing::TestParamInfo<std::tuple<LackingCase, StopCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_F(BufferedMaterialTest, ARefilledBufferKeepsTheIncomingValuesAndScalesOfItsOwnProperties) {
    auto tex = PropertyToID("_MainTex");
    glow->SetTextureScale(tex, {4, 5});
    auto value = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value");
    value->SetPropertyValue(0.9f);
    ASSERT_EQ(Rendered()->GetFloat("_Value"), 0.9f);

    // The counterpart of the previous suite: properties that the incoming material does have must
    // survive the refill, with the new scale (6, 7) and not the (4, 5) of the first copy.
    glow->SetTextureScale(tex, {6, 7});
    value->SetPropertyValue(0.1f);
    const Ref<Material> rebuilt = Rendered();

    EXPECT_EQ(rebuilt->GetFloat("_Value"), 0.1f);
    EXPECT_EQ(rebuilt->GetTextureScale(tex), Vector2(6, 7));
    EXPECT_EQ(rebuilt->GetColor("_Color"), Color(1, 0, 0, 1));
    EXPECT_EQ(rebuilt->GetInt("_Count"), 3);
}

struct ModeCase {
    const char* name;
    bool playing;
    bool goneAtOnce;  // an old buffer is destroyed at once, not at the end of the frame
};

const ModeCase kModes[] = {{"PlayMode", true, false}, {"EditMode", false, true}};

enum class Change { OtherMaterialSameShader, ShaderOfTheSameMaterial, ComponentDestroyed };

struct ReplaceCase {
    const char* name;
    Change change;
};

const ReplaceCase kChanges[] = {{"OtherMaterialOnTheSameShader", Change::OtherMaterialSameShader},
                                {"ShaderOfTheSameMaterialChanged", Change::ShaderOfTheSameMaterial},
                                {"ComponentDestroyed", Change::ComponentDestroyed}};

class BufferReplacement : public EffectsTest, public testing::WithParamInterface<std::tuple<ModeCase, ReplaceCase>> {};

TEST_P(BufferReplacement, TheOldBufferIsDestroyedTheWayTheModeWants) {
    const auto& [mode, change] = GetParam();
    SetPlaying(mode.playing);
    Build();
    // Holding this Ref does not keep the buffer alive: it tests false once the material is
    // destroyed, which is what the checks at the end read.
    auto old = effect->GetModifiedMaterial(glow);
    ASSERT_TRUE(old);

    Ref<Material> incoming = glow;
    switch (change.change) {
        // The shader stays the same, so the change of material alone must lead to a new buffer.
        case Change::OtherMaterialSameShader: incoming = Material::Create(glow->shader(), "Other"); break;
        // The material stays the same object, so comparing materials is not enough: the shader has
        // to be compared as well.
        case Change::ShaderOfTheSameMaterial: glow->SetShader(GlowShader(false)); break;
        case Change::ComponentDestroyed: DestroyForMode(effect); break;
    }
    // After ComponentDestroyed there is no override left to ask, so only the fate of the old
    // buffer is checked.
    if (change.change != Change::ComponentDestroyed) {
        auto fresh = effect->GetModifiedMaterial(incoming);
        ASSERT_TRUE(fresh);
        EXPECT_NE(fresh, old);
        EXPECT_EQ(fresh->shader(), incoming->shader());
        EXPECT_EQ(effect->GetModifiedMaterial(incoming), fresh) << "and then kept";
    }

    // In edit mode the old buffer is gone already; in play mode it must still exist here and goes
    // only with the frame step below.
    EXPECT_EQ(!old, mode.goneAtOnce);
    StepFrame(0.02);
    EXPECT_FALSE(old);
}

INSTANTIATE_TEST_SUITE_P(Modes, BufferReplacement,
                         testing::Combine(testing::ValuesIn(kModes), testing::ValuesIn(kChanges)),
                         [](const testing::TestParamInfo<std::tuple<ModeCase, ReplaceCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

enum class Gone { Component, ItsObject };

struct GoneCase {
    const char* name;
    Gone gone;
};

const GoneCase kGone[] = {{"ComponentDestroyed", Gone::Component}, {"ObjectDestroyed", Gone::ItsObject}};

class NeverActiveOverride : public EffectsTest, public testing::WithParamInterface<std::tuple<ModeCase, GoneCase>> {};

TEST_P(NeverActiveOverride, TheBufferOfADirectRebuildGoesWithTheComponent) {
    const auto& [mode, gone] = GetParam();
    // Build is not used, because it would add the override to an active object.
    SetPlaying(mode.playing);
    canvas = MakeCanvas({20, 20});
    glow = Material::Create(GlowShader(), "Glow");
    image = MakeImage(canvas->transform(), "Graphic", {5, 5});
    // Deactivated before the override is added, so the component has never been active when it
    // makes its buffer. Its cleanup therefore cannot depend on having been enabled first.
    image->gameObject()->SetActive(false);
    image->SetMaterial(glow);
    effect = image->gameObject()->AddComponent<GraphicMaterialOverride>();
    // Runs the rebuild directly; the name checked below proves that the inactive override did make
    // a buffer.
    image->Rebuild();
    const Ref<Material> buffer = image->materialForRendering();
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->name(), "Glow OVERRIDE");

    if (gone.gone == Gone::Component)
        DestroyForMode(effect);
    else
        DestroyForMode(image->gameObject());

    EXPECT_EQ(!buffer, mode.goneAtOnce);
    StepFrame(0.02);
    EXPECT_FALSE(buffer);
}

INSTANTIATE_TEST_SUITE_P(Modes, NeverActiveOverride,
                         testing::Combine(testing::ValuesIn(kModes), testing::ValuesIn(kGone)),
                         [](const testing::TestParamInfo<std::tuple<ModeCase, GoneCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- Disabled modifiers, no material ----

enum class Modifier { Override, Replacer };

struct DisabledCase {
    const char* name;
    Modifier modifier;
};

const DisabledCase kDisabled[] = {{"Override", Modifier::Override}, {"Replacer", Modifier::Replacer}};

class DisabledModifier : public BufferedMaterialTest, public testing::WithParamInterface<DisabledCase> {
protected:
    UI::IMaterialModifier* Make() {
        if (GetParam().modifier == Modifier::Override) return effect.Get();
        // The fixture's override has to go first, or both modifiers would act on the image and the
        // rendered material would not show what the replacer alone does.
        DestroyImmediate(effect);
        auto replacer = image->gameObject()->AddComponent<GraphicMaterialReplacer>();
        replacer->SetMaterial(Material::Create(GlowShader(), "Replacement"));
        return replacer.Get();
    }
};

TEST_P(DisabledModifier, PassesTheIncomingMaterialUntouchedAndNoneAsNone) {
    UI::IMaterialModifier* modifier = Make();
    // The modifier interface has no enabled flag, so this casts across to the component's other
    // base.
    auto* behaviour = dynamic_cast<Behaviour*>(modifier);
    // The replacer has its own material set by now and still answers none for none.
    EXPECT_FALSE(modifier->GetModifiedMaterial(nullptr)) << "enabled, without a material";

    behaviour->SetEnabled(false);

    EXPECT_EQ(modifier->GetModifiedMaterial(glow), glow);
    EXPECT_EQ(Rendered(), glow) << "disabling marked the graphic";
    EXPECT_EQ(glow->name(), "Glow");
}

INSTANTIATE_TEST_SUITE_P(Modifiers, DisabledModifier, testing::ValuesIn(kDisabled),
                         [](const testing::TestParamInfo<DisabledCase>& info) { return std::string(info.param.name); });

TEST_F(BufferedMaterialTest, ADisabledOverrideKeepsItsBufferForWhenItIsEnabledAgain) {
    auto buffer = Rendered();
    ASSERT_NE(buffer, glow);

    effect->SetEnabled(false);
    EXPECT_EQ(Rendered(), glow);
    // The Ref would test false if disabling had destroyed the buffer; the same object is expected
    // back after enabling.
    EXPECT_TRUE(buffer) << "not destroyed while disabled";

    effect->SetEnabled(true);
    EXPECT_EQ(Rendered(), buffer);
}

TEST_F(BufferedMaterialTest, AReplacerAnswersItsMaterialAndNoneWithoutOne) {
    DestroyImmediate(effect);
    auto replacer = image->gameObject()->AddComponent<GraphicMaterialReplacer>();
    // Without a material the replacer does not fall back to the incoming one, unlike when it is
    // disabled.
    EXPECT_FALSE(Rendered()) << "no material configured: the graphic renders with none";

    auto replacement = Material::Create(GlowShader(), "Replacement");
    replacer->SetMaterial(replacement);

    // Checked before Rendered, which runs the rebuild and clears the mark.
    EXPECT_TRUE(image->isMaterialDirty());
    EXPECT_EQ(Rendered(), replacement);
    EXPECT_EQ(replacer->Material(), replacement);
    EXPECT_EQ(replacement->name(), "Replacement") << "no copy is made";
}

TEST_F(BufferedMaterialTest, EnablingAndDisablingTheOverrideMarksTheGraphic) {
    // Clears the mark left from building the scene, so the next one can only come from SetEnabled;
    // the second call does the same between the two changes.
    Rendered();
    effect->SetEnabled(false);
    EXPECT_TRUE(image->isMaterialDirty());
    Rendered();
    effect->SetEnabled(true);
    EXPECT_TRUE(image->isMaterialDirty());
}

}  // namespace
