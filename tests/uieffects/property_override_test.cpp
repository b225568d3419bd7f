// Property components: the late-frame change check (play and edit mode), the value setter, the
// after-animation notification, resets to the material's defaults per kind, what each kind
// writes, display names, and which parent is marked.

#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "EffectsTest.h"

namespace {

using namespace Engine;
using namespace UIEffects;
using EffectsTests::EffectsTest;

// Hangs property components on children of an overridden graphic and checks when the graphic is
// marked for a rebuild and what its material then holds. A change goes from the component's field,
// through the check of a stepped frame or a direct call such as SetPropertyValue, to the graphic's
// dirty flag; the rebuild then gives the counter a material to inspect. Take returns the rebuilds
// since the last Take, so tests call it once after their setup to start from zero. Red is also the
// material's own _Color, so a value that falls back shows as red.
constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

class PropertyOverrideTest : public EffectsTest {
protected:
    PropertyOverrideTest() { Build(); }
};

// ---- The change check ----

struct ModeCase {
    const char* name;
    bool playing;
};

const ModeCase kModes[] = {{"PlayMode", true}, {"EditMode", false}};

class ChangeCheck : public EffectsTest, public testing::WithParamInterface<ModeCase> {
protected:
    ChangeCheck() {
        // The mode must be set before Build, so that the objects are made in the mode under test.
        // This is why the class derives from EffectsTest directly: the constructor of
        // PropertyOverrideTest would have run Build first.
        SetPlaying(GetParam().playing);
        Build();
    }
};

TEST_P(ChangeCheck, MarksOncePerFrameWhoseValueChangedAndNeverOnAnUnchangedOne) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    // This frame uses up the first check of the new component, which marks even without a change
    // and would otherwise be counted below.
    StepFrame(0.02);
    counter->Take();
    // The pointer leads to the component's own field, so writing through it bypasses
    // SetPropertyValue and leaves the change for the frame check to find. std::get throws if the
    // field is of another type.
    auto* value = std::get<Color*>(tint->GetAnimatedValue("propertyValue"));

    struct FrameCase {
        Color value;
        int rebuilds;
    };
    // Each value is compared with that of the frame before. The last green therefore counts as a
    // change from blue, although green was seen earlier.
    const FrameCase frames[] = {{kGreen, 1}, {kGreen, 0}, {kBlue, 1}, {kBlue, 0}, {kBlue, 0}, {kGreen, 1}};
    for (const FrameCase& frame : frames) {
        *value = frame.value;  // written as the editor writes the field: no notification
        StepFrame(0.02);
        EXPECT_EQ(counter->Take(), frame.rebuilds);
        // In a frame without a rebuild this is still the material of the last one, and it must
        // already hold the unchanged value.
        EXPECT_EQ(counter->given->GetColor("_Color"), frame.value);
    }
}

TEST_P(ChangeCheck, TheFirstCheckOfANewComponentMarksOnceEvenWithoutAChange) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    EXPECT_TRUE(image->isMaterialDirty()) << "enabling marked it";
    // Rebuilding here clears the mark left by enabling, so the rebuild counted in the next frame
    // can only come from the component's first check.
    UI::RebuildMarkedGraphics();
    counter->Take();

    StepFrame(0.02);
    EXPECT_EQ(counter->Take(), 1);
    StepFrame(0.02);
    EXPECT_EQ(counter->Take(), 0);
}

TEST_P(ChangeCheck, ADisabledComponentIsNotCheckedAndMarksWhenEnabledAgain) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    StepFrame(0.02);
    // Disabling has its own effect on the graphic, so a frame is stepped and its count dropped
    // before the field is written.
    tint->SetEnabled(false);
    StepFrame(0.02);
    counter->Take();

    *std::get<Color*>(tint->GetAnimatedValue("propertyValue")) = kBlue;
    StepFrame(0.02);
    EXPECT_EQ(counter->Take(), 0);
    EXPECT_EQ(counter->given->GetColor("_Color"), kRed) << "the graphic's own value";

    tint->SetEnabled(true);
    StepFrame(0.02);
    // Enabling, the first check and the changed value all fall in this frame and still give a
    // single rebuild.
    EXPECT_EQ(counter->Take(), 1);
    EXPECT_EQ(counter->given->GetColor("_Color"), kBlue);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChangeCheck, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// ---- Values that are not numbers ----

struct NanCase {
    const char* name;
    // Adds the component and gives a function that writes value `k` into its field, where
    // value 1 holds a NaN and value 2 ordinary numbers.
    std::function<void(int)> (*add)(Transform* parent);
};

template <class T, class V>
std::function<void(int)> FieldWriter(Transform* parent, const char* property, const char* field, V ordinary,
                                     V withNan) {
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(parent, false);
    auto component = child->AddComponent<T>();
    component->SetPropertyName(property);
    // V must be exactly the type the field is exposed as, or std::get throws. The returned
    // function keeps only this raw pointer and not the component, so it must not be called after
    // the component is destroyed.
    auto* value = std::get<V*>(component->GetAnimatedValue(field));
    // Value 1 selects the NaN; any other number writes the ordinary value.
    return [value, ordinary, withNan](int k) { *value = k == 1 ? withNan : ordinary; };
}

// A NaN is unequal to itself, so a check made with a plain == would see a change in every frame
// and rebuild without end.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

const NanCase kNans[] = {
    {"Float",
     [](Transform* p) { return FieldWriter<GraphicPropertyOverrideFloat>(p, "_Value", "propertyValue", 0.5f, kNan); }},
    {"ColourWithOneNanComponent",
     [](Transform* p) {
         return FieldWriter<GraphicPropertyOverrideColor>(p, "_Color", "propertyValue", Color(0, 1, 0, 1),
                                                          Color(0, kNan, 0, 1));
     }},
    {"VectorWithOneNanComponent",
     [](Transform* p) {
         return FieldWriter<GraphicPropertyOverrideVector>(p, "_Offset", "propertyValue", Vector4(1, 2, 3, 4),
                                                           Vector4(1, 2, kNan, 4));
     }},
    {"ScaleAndOffsetWithOneNanComponent",
     [](Transform* p) {
         // The field name goes one step deeper than for the other kinds: it reaches the Vector4
         // inside the value and leaves the texture beside it alone.
         return FieldWriter<GraphicPropertyOverrideScaleAndOffset>(p, "_MainTex", "propertyValue.ScaleOffset",
                                                                   Vector4(1, 1, 0, 0), Vector4(kNan, 1, 0, 0));
     }},
};

class NanChangeCheck : public PropertyOverrideTest, public testing::WithParamInterface<NanCase> {};

TEST_P(NanChangeCheck, AnUnchangedNanMarksNothingAndAChangeToOrFromItMarksOnce) {
    const auto write = GetParam().add(graphicObject());
    // The first check of the new component is spent here, before a NaN is written, so the first
    // counted rebuild belongs to the change to NaN.
    StepFrame(0.02);
    counter->Take();
    // The value written before each frame, and the rebuilds that frame.
    const std::pair<int, int> frames[] = {{1, 1}, {1, 0}, {1, 0}, {2, 1}, {2, 0}, {1, 1}, {1, 0}};
    // Going from the initial value to NaN marks once and the two repeats mark nothing; the step to
    // ordinary numbers marks, its repeat does not, and the return to NaN marks again.
    for (const auto& [value, rebuilds] : frames) {
        write(value);
        StepFrame(0.02);
        EXPECT_EQ(counter->Take(), rebuilds) << "value " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NanChangeCheck, testing::ValuesIn(kNans),
                         [](const testing::TestParamInfo<NanCase>& info) { return std::string(info.param.name); });

TEST_F(PropertyOverrideTest, SettingTheValueMarksOnceAndTheNextCheckSeesNoChange) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    StepFrame(0.02);
    counter->Take();

    tint->SetPropertyValue(kGreen);
    EXPECT_TRUE(image->isMaterialDirty());
    EXPECT_EQ(tint->PropertyValue(), kGreen);
    // The rebuild is run without stepping a frame, so the one counted here is due to the setter
    // alone and not to the frame check.
    UI::RebuildMarkedGraphics();
    EXPECT_EQ(counter->Take(), 1);

    // The setter must also bring the remembered value up to date; otherwise this check would find
    // green new and mark a second time.
    StepFrame(0.02);
    EXPECT_EQ(counter->Take(), 0);
}

TEST_F(PropertyOverrideTest, TheAnimationPlayerMarksEveryFrameItWritesAndTheBufferFollows) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    auto player = tint->gameObject()->AddComponent<KeyframeAnimation>();
    // Red turns to blue over 0.04 seconds, so the frame at 0.02 is halfway: (1 + 0) / 2 = 0.5 for
    // red and for blue.
    player->AddTrack("propertyValue", std::vector<Keyframe<Color>>{{0, kRed}, {0.04f, kBlue}});
    StepFrame(0.02);  // time 0
    EXPECT_EQ(counter->given->GetColor("_Color"), kRed);
    counter->Take();

    StepFrame(0.02);  // time 0.02
    EXPECT_EQ(counter->Take(), 1);
    EXPECT_EQ(counter->given->GetColor("_Color"), Color(0.5f, 0, 0.5f, 1));
    StepFrame(0.02);  // time 0.04: the end
    EXPECT_EQ(counter->Take(), 1);
    EXPECT_EQ(counter->given->GetColor("_Color"), kBlue);

    StepFrame(0.02);  // stopped
    // The player has stopped writing and the field keeps its last value, so neither the
    // notification nor the comparison has anything to mark.
    EXPECT_EQ(counter->Take(), 0);
}

TEST_F(PropertyOverrideTest, TheAfterAnimationNotificationMarksWithoutComparing) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    StepFrame(0.02);
    counter->Take();

    tint->OnDidApplyAnimationProperties();  // the value is unchanged
    EXPECT_TRUE(image->isMaterialDirty());
    StepFrame(0.02);
    EXPECT_EQ(counter->Take(), 1);
    // The notification leaves nothing pending: with the value still the same, the next frame is
    // quiet again.
    StepFrame(0.02);
    EXPECT_EQ(counter->Take(), 0);
}

TEST_F(PropertyOverrideTest, AComponentMovedUnderAnotherParentMarksTheNewParentOnly) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    auto other = MakeImage(canvas->transform(), "Other");
    other->gameObject()->AddComponent<GraphicMaterialOverride>();
    tint->transform()->SetParent(other->transform(), false);
    // Adding and moving the component may leave marks on either graphic. They are cleared here, so
    // the flags below show only what the setter does.
    UI::RebuildMarkedGraphics();

    tint->SetPropertyValue(kGreen);

    EXPECT_TRUE(other->isMaterialDirty());
    EXPECT_FALSE(image->isMaterialDirty());
    EXPECT_EQ(Rendered(), counter->given) << "unchanged";
    // The moved component is also found by the override of its new parent, not just marked there.
    EXPECT_EQ(other->materialForRendering()->GetColor("_Color"), kGreen);
}

TEST_F(PropertyOverrideTest, WithoutAnOverrideOnTheParentNothingIsMarkedOrReported) {
    // The graphic stays and only its override goes. The rebuild and Take that follow drop whatever
    // the removal itself caused.
    DestroyImmediate(effect);
    UI::RebuildMarkedGraphics();
    counter->Take();
    // The capture opens before the component is added, so a message logged on enabling would be
    // caught as well as one from the setter or the frame.
    ScopedLogCapture log;
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");

    tint->SetPropertyValue(kGreen);
    StepFrame(0.02);

    EXPECT_FALSE(image->isMaterialDirty());
    EXPECT_EQ(counter->Take(), 0);
    EXPECT_TRUE(log->Entries().empty());
}

TEST_F(PropertyOverrideTest, ADestroyedComponentsValueFallsBackOnTheNextRebuild) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    tint->SetPropertyValue(kGreen);
    EXPECT_EQ(Rendered()->GetColor("_Color"), kGreen);

    DestroyImmediate(tint->gameObject());

    // The copy must go back to the graphic's own material: with the child gone nothing writes
    // _Color, and a copy that was merely written over would stay green.
    EXPECT_EQ(Rendered()->GetColor("_Color"), kRed);
}

TEST_F(PropertyOverrideTest, SettingThePropertyNameRenewsTheIdAndMarks) {
    auto value = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value");
    value->SetPropertyValue(0.9f);
    Rendered();

    value->SetPropertyName("_Range");

    EXPECT_TRUE(image->isMaterialDirty());
    auto rendered = Rendered();
    // The kept value 0.9 moves to the new property, while _Value returns to the material's 0.5. A
    // stale id would still write 0.9 to _Value.
    EXPECT_EQ(rendered->GetFloat("_Range"), 0.9f);
    EXPECT_EQ(rendered->GetFloat("_Value"), 0.5f);
}

// ---- Resets ----

enum class Kind { Color, Float, Range, Int, Texture, Vector, ScaleAndOffset };

// What a reset gives. Textures: whether the value holds the material's texture (else none).
struct Expected {
    // Variants are equal only when they hold the same alternative, so 0 for an int and 0.0f for a
    // float are different expectations. A texture has no alternative here: its rows say 0, and the
    // flag below carries the result.
    std::variant<Color, float, int, Vector4> value;  // the scale and offset: a Vector4
    bool materialTexture = false;
};

struct ResetCase {
    const char* name;
    Kind kind;
    const char* property;
    bool withGraphic;
    Expected expected;
    // When true, exactly one warning is expected; when false, the log must stay empty.
    bool warns;
};

const ResetCase kResets[] = {
    // clang-format off
    {"ColorFromTheMaterial", Kind::Color, "_Color", true, {kRed}, false},
    {"FloatFromTheMaterial", Kind::Float, "_Value", true, {0.5f}, false},
    {"RangeOnAFloatPropertyAsFloat", Kind::Range, "_Value", true, {0.5f}, false},
    {"FloatOnARangePropertyAsRange", Kind::Float, "_Range", true, {0.25f}, false},
    {"RangeFromTheMaterial", Kind::Range, "_Range", true, {0.25f}, false},
    {"IntFromTheMaterial", Kind::Int, "_Count", true, {3}, false},
    {"VectorFromTheMaterial", Kind::Vector, "_Offset", true, {Vector4(1, 2, 3, 4)}, false},
    {"TextureFromTheMaterial", Kind::Texture, "_MainTex", true, {0, true}, false},
    {"ScaleAndOffsetFromTheMaterial", Kind::ScaleAndOffset, "_MainTex", true, {Vector4(2, 3, 0.5f, 0.25f), true}, false},
    {"ColorMissing", Kind::Color, "_Missing", true, {Color(0, 0, 0, 0)}, true},
    {"FloatMissing", Kind::Float, "_Missing", true, {0.0f}, true},
    {"IntMissing", Kind::Int, "_Missing", true, {0}, true},
    {"IntAskedOfAFloatProperty", Kind::Int, "_Value", true, {0}, true},
    {"TextureMissing", Kind::Texture, "_Missing", true, {0, false}, true},
    {"VectorMissing", Kind::Vector, "_Missing", true, {Vector4()}, true},
    {"ScaleAndOffsetMissingGivesUnitScale", Kind::ScaleAndOffset, "_Missing", true, {Vector4(1, 1, 0, 0)}, true},
    {"ColorWithoutGraphic", Kind::Color, "_Color", false, {Color(0, 0, 0, 0)}, true},
    {"FloatWithoutGraphic", Kind::Float, "_Value", false, {0.0f}, true},
    {"IntWithoutGraphic", Kind::Int, "_Count", false, {0}, true},
    {"TextureWithoutGraphic", Kind::Texture, "_MainTex", false, {0, false}, true},
    {"VectorWithoutGraphic", Kind::Vector, "_Offset", false, {Vector4()}, true},
    {"ScaleAndOffsetWithoutGraphicGivesZeros", Kind::ScaleAndOffset, "_MainTex", false, {Vector4()}, true},
};
// clang-format on

class ResetToDefault : public PropertyOverrideTest, public testing::WithParamInterface<ResetCase> {
protected:
    // Runs after Build, since it writes to the material made there. The four numbers all differ,
    // so a reset that mixes up scale and offset shows: the expected vector is scale first, then
    // offset, (2, 3, 0.5, 0.25).
    ResetToDefault() {
        texture = Texture2D::Create(2, 2, "Pattern");
        glow->SetTexture("_MainTex", texture);
        glow->SetTextureScale(PropertyToID("_MainTex"), {2, 3});
        glow->SetTextureOffset(PropertyToID("_MainTex"), {0.5f, 0.25f});
    }

    // Gives each kind back as the common base, so the test can reset it without knowing its value
    // type. The empty reference after the switch is reached only by a value outside the enum.
    Ref<GraphicPropertyOverride<>> Add(Kind kind, Transform* parent, const std::string& property) {
        switch (kind) {
            case Kind::Color: return AddProperty<GraphicPropertyOverrideColor>(parent, property);
            case Kind::Float: return AddProperty<GraphicPropertyOverrideFloat>(parent, property);
            case Kind::Range: return AddProperty<GraphicPropertyOverrideRange>(parent, property);
            case Kind::Int: return AddProperty<GraphicPropertyOverrideInt>(parent, property);
            case Kind::Texture: return AddProperty<GraphicPropertyOverrideTexture>(parent, property);
            case Kind::Vector: return AddProperty<GraphicPropertyOverrideVector>(parent, property);
            case Kind::ScaleAndOffset: return AddProperty<GraphicPropertyOverrideScaleAndOffset>(parent, property);
        }
        return {};
    }

    // The value as the table writes it, and the texture it holds.
    static Expected ValueOf(GraphicPropertyOverride<>& component, Ref<Texture>& heldTexture) {
        if (auto* c = dynamic_cast<GraphicPropertyOverride<Color>*>(&component)) return {c->PropertyValue()};
        // Float and range components both end here, because they share the value type float; the
        // kind itself cannot be told from the result.
        if (auto* f = dynamic_cast<GraphicPropertyOverride<float>*>(&component)) return {f->PropertyValue()};
        if (auto* i = dynamic_cast<GraphicPropertyOverride<int>*>(&component)) return {i->PropertyValue()};
        if (auto* v = dynamic_cast<GraphicPropertyOverride<Vector4>*>(&component)) return {v->PropertyValue()};
        if (auto* t = dynamic_cast<GraphicPropertyOverride<Ref<Texture>>*>(&component)) {
            heldTexture = t->PropertyValue();
            return {0};
        }
        // The last remaining kind is cast as a reference, so a component of a type not handled
        // above throws std::bad_cast instead of passing as a wrong value.
        auto& s = dynamic_cast<GraphicPropertyOverride<TextureScaleOffset>&>(component);
        heldTexture = s.PropertyValue().Texture;
        return {s.PropertyValue().ScaleOffset};
    }

    Ref<Texture2D> texture;
};

TEST_P(ResetToDefault, TakesTheValueFromTheParentGraphicsOwnMaterial) {
    const ResetCase& c = GetParam();
    Transform* parent = graphicObject();
    // The bare parent gets an override but no graphic, so what is missing is the graphic's
    // material and not the override.
    if (!c.withGraphic) {
        auto bare = GameObject::Create("NoGraphic");
        bare->AddComponent<GraphicMaterialOverride>();
        parent = bare->transform();
    }
    auto component = Add(c.kind, parent, c.property);
    Rendered();  // the buffer differs from the graphic's own material from here on
    // Opened after the component is added and the material rendered, so that only messages from
    // the reset are counted.
    ScopedLogCapture log;

    component->ResetPropertyToDefault();

    Ref<Texture> held;
    const Expected got = ValueOf(*component, held);
    EXPECT_EQ(got.value, c.expected.value);
    // Textures are compared by identity, not content. For kinds that hold none, both sides are
    // empty references.
    EXPECT_EQ(held, c.expected.materialTexture ? Ref<Texture>(texture) : Ref<Texture>());
    if (c.warns) {
        auto entries = log->Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, LogLevel::Warning);
        EXPECT_EQ(entries[0].text, "Could not retrieve material default value");
        // The warning must carry the very component that was reset, so that it can be traced to
        // its object.
        EXPECT_EQ(entries[0].context, static_cast<const Object*>(component.Get()));
    } else {
        EXPECT_TRUE(log->Entries().empty());
    }
    if (c.withGraphic) {
        // This covers the warning rows as well: a fallback such as zero is set on the component
        // just like a value that was found.
        EXPECT_TRUE(image->isMaterialDirty()) << "the reset value is set as a new value";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResetToDefault, testing::ValuesIn(kResets),
                         [](const testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

TEST_F(PropertyOverrideTest, TheResetValueComesFromTheOwnMaterialNotTheRenderedCopy) {
    auto tint = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color");
    // Blue is now in the component and in the rendered copy, and red only in the graphic's own
    // material, so a reset that read the copy would give blue.
    tint->SetPropertyValue(kBlue);
    ASSERT_EQ(Rendered()->GetColor("_Color"), kBlue);

    tint->ResetPropertyToDefault();

    EXPECT_EQ(tint->PropertyValue(), kRed);
    EXPECT_EQ(Rendered()->GetColor("_Color"), kRed);
}

// ---- What the kinds write ----

TEST_F(PropertyOverrideTest, AppliedScaleAndOffsetFromAResetLeaveTheMaterialAsItWas) {
    auto texture = Texture2D::Create(2, 2, "Pattern");
    const int id = PropertyToID("_MainTex");
    glow->SetTexture(id, texture);
    glow->SetTextureScale(id, {2, 3});
    glow->SetTextureOffset(id, {0.5f, 0.25f});
    auto scaleOffset = AddProperty<GraphicPropertyOverrideScaleAndOffset>(graphicObject(), "_MainTex");
    // The reset takes texture, scale and offset together. Applying them unchanged must give back
    // the same three values, which fails if either direction swaps or drops a part.
    scaleOffset->ResetPropertyToDefault();
    EXPECT_EQ(scaleOffset->PropertyValue().Scale(), Vector2(2, 3));
    EXPECT_EQ(scaleOffset->PropertyValue().Offset(), Vector2(0.5f, 0.25f));

    auto rendered = Rendered();

    EXPECT_EQ(rendered->GetTexture(id), Ref<Texture>(texture));
    EXPECT_EQ(rendered->GetTextureScale(id), Vector2(2, 3));
    EXPECT_EQ(rendered->GetTextureOffset(id), Vector2(0.5f, 0.25f));
}

TEST_F(PropertyOverrideTest, AScaleAndOffsetWithoutATextureClearsTheTexture) {
    const int id = PropertyToID("_MainTex");
    glow->SetTexture(id, Texture2D::Create(2, 2, "Pattern"));
    auto scaleOffset = AddProperty<GraphicPropertyOverrideScaleAndOffset>(graphicObject(), "_MainTex");

    // An empty texture is a value to be written, not a sign to leave the texture alone: the copy
    // loses its texture while scale and offset take the new numbers.
    scaleOffset->SetPropertyValue(TextureScaleOffset({}, {4, 5}, {6, 7}));
    auto rendered = Rendered();

    EXPECT_FALSE(rendered->GetTexture(id));
    EXPECT_EQ(rendered->GetTextureScale(id), Vector2(4, 5));
    EXPECT_EQ(rendered->GetTextureOffset(id), Vector2(6, 7));
    EXPECT_TRUE(glow->GetTexture(id)) << "the shared material keeps its texture";
}

TEST_F(PropertyOverrideTest, EachKindWritesItsKindOfProperty) {
    auto texture = Texture2D::Create(1, 1, "One");
    AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_NewColor")->SetPropertyValue(kGreen);
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_NewFloat")->SetPropertyValue(1.5f);
    // A range is stored as a plain float, so it is read back with GetFloat below.
    AddProperty<GraphicPropertyOverrideRange>(graphicObject(), "_NewRange")->SetPropertyValue(0.75f);
    AddProperty<GraphicPropertyOverrideInt>(graphicObject(), "_NewInt")->SetPropertyValue(7);
    AddProperty<GraphicPropertyOverrideTexture>(graphicObject(), "_NewTex")->SetPropertyValue(texture);
    AddProperty<GraphicPropertyOverrideVector>(graphicObject(), "_NewVector")->SetPropertyValue({1, 2, 3, 4});

    auto m = Rendered();

    EXPECT_TRUE(m->HasColor(PropertyToID("_NewColor")));
    EXPECT_EQ(m->GetColor("_NewColor"), kGreen);
    EXPECT_EQ(m->GetFloat("_NewFloat"), 1.5f);
    EXPECT_EQ(m->GetFloat("_NewRange"), 0.75f);
    EXPECT_TRUE(m->HasInt(PropertyToID("_NewInt")));
    EXPECT_FALSE(m->HasFloat(PropertyToID("_NewInt"))) << "the integer kind, not a float";
    EXPECT_EQ(m->GetInt("_NewInt"), 7);
    EXPECT_EQ(m->GetTexture("_NewTex"), Ref<Texture>(texture));
    EXPECT_EQ(m->GetVector("_NewVector"), Vector4(1, 2, 3, 4));
    EXPECT_FALSE(glow->HasProperty("_NewColor")) << "the shared material is left alone";
}

TEST_F(PropertyOverrideTest, AResetBeforeTheComponentWasEverEnabledReadsItsOwnProperty) {
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(graphicObject(), false);
    // The child is switched off before the component is added, so the component is never enabled
    // before the reset.
    child->SetActive(false);
    auto count = child->AddComponent<GraphicPropertyOverrideInt>();
    count->SetPropertyName("_Count");

    count->ResetPropertyToDefault();

    // The 3 is the material's own _Count. If the property's id were worked out only on enabling,
    // the reset would not find it here.
    EXPECT_EQ(count->PropertyValue(), 3);
}

// ---- Names ----

struct DisplayCase {
    const char* name;
    Kind kind;
    const char* property;
    const char* expected;
};

// The first two rows share the property _MainTex; the suffix is what tells the scale and offset
// component from the texture one. An empty name stays empty.
const DisplayCase kDisplays[] = {
    {"ScaleAndOffset", Kind::ScaleAndOffset, "_MainTex", "_MainTex Scale Offset"},
    {"Texture", Kind::Texture, "_MainTex", "_MainTex"},
    {"Color", Kind::Color, "_Color", "_Color"},
    {"Vector", Kind::Vector, "_Offset", "_Offset"},
    {"EmptyName", Kind::Float, "", ""},
};

class DisplayNames : public PropertyOverrideTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayNames, IsThePropertyNameButForScaleAndOffset) {
    const DisplayCase& c = GetParam();
    // Held through the interface, so the names are read in the way code that does not know the
    // kind would read them.
    Ref<IMaterialPropertyModifier> component;
    switch (c.kind) {
        case Kind::ScaleAndOffset:
            component = AddProperty<GraphicPropertyOverrideScaleAndOffset>(graphicObject(), c.property);
            break;
        case Kind::Texture: component = AddProperty<GraphicPropertyOverrideTexture>(graphicObject(), c.property); break;
        case Kind::Color: component = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), c.property); break;
        case Kind::Vector: component = AddProperty<GraphicPropertyOverrideVector>(graphicObject(), c.property); break;
        // The row with the empty name comes here as a float. A new row of any other kind needs its
        // own case above, or it would silently test a float component.
        default: component = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), c.property); break;
    }
    EXPECT_EQ(component->DisplayName(), c.expected);
    EXPECT_EQ(component->PropertyName(), c.property);
    // "Child" is the name the object gets when AddProperty is called without one.
    EXPECT_EQ(component->sceneObject()->name(), "Child");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayNames, testing::ValuesIn(kDisplays),
                         [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
