// Changes of the scene made between two frames, after a frame already built the materials:
// moving, adding, removing, reordering, deactivating and disabling property components, their
// children and the override itself all reach the next rebuild, and a component marks the
// override that is on its parent now.

#include <functional>
#include <ostream>
#include <string>

#include "EffectsTest.h"

namespace {

using namespace Engine;
using namespace UIEffects;
using EffectsTests::EffectsTest;

// The three colours tell where a rendered value came from: red is what the shared material itself
// holds, green comes from the first child, and blue is what a case brings in.
constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

// The fixture's image (own "_Color" red) with a green component on a first child and, built by
// the cases that need it, a second image with an override of its own.
class StructureChangeTest : public EffectsTest {
public:
    // What the cases below reach.
    using EffectsTest::AddProperty;
    using EffectsTest::canvas;
    using EffectsTest::effect;
    using EffectsTest::glow;
    using EffectsTest::graphicObject;
    using EffectsTest::image;
    using EffectsTest::Rendered;

    // Build comes first, since the green component goes on a new child under the object that
    // graphicObject() returns.
    StructureChangeTest() {
        Build();
        green = AddProperty<GraphicPropertyOverrideColor>(graphicObject(), "_Color", "Green");
        green->SetPropertyValue(kGreen);
    }

    // Built on the first call and kept, so repeated calls give the same image and cases that never
    // ask run without it. It shares glow with the first image.
    Ref<UI::Image> OtherImage() {
        if (!other) {
            other = MakeImage(canvas->transform(), "Other");
            other->SetMaterial(glow);
            other->gameObject()->AddComponent<GraphicMaterialOverride>();
        }
        return other;
    }

    Ref<GraphicPropertyOverrideColor> green;
    // Null until the first OtherImage() call, so a case calls that before it uses this field
    // directly.
    Ref<UI::Image> other;
};

// The name also becomes the end of the test's name, so it has to be unique in the table and made
// of letters, digits or underscores.
struct ChangeCase {
    const char* name;
    std::function<void(StructureChangeTest&)> change;
    Color image;  // what the image renders "_Color" with after the change
};
// googletest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"ChildMovedAway", [](StructureChangeTest& t) { t.green->transform()->SetParent(t.canvas->transform(), false); },
     kRed},
    {"ChildMovedUnderAnotherImage",
     [](StructureChangeTest& t) { t.green->transform()->SetParent(t.OtherImage()->transform(), false); }, kRed},
    {"ChildMovedInFromAnotherImage",
     [](StructureChangeTest& t) {
         auto blue = t.AddProperty<GraphicPropertyOverrideColor>(t.OtherImage()->transform(), "_Color", "Blue");
         blue->SetPropertyValue(kBlue);
         t.Rendered();
         // The moved child lands after Green among the siblings, so its blue is applied last and
         // wins.
         blue->transform()->SetParent(t.graphicObject(), false);
     },
     kBlue},
    {"LaterChildAdded",
     [](StructureChangeTest& t) {
         // Two children set the same property and the later sibling wins: red from the material,
         // then green, then blue.
         t.AddProperty<GraphicPropertyOverrideColor>(t.graphicObject(), "_Color", "Blue")->SetPropertyValue(kBlue);
     },
     kBlue},
    {"LaterChildMovedFirst",
     [](StructureChangeTest& t) {
         auto blue = t.AddProperty<GraphicPropertyOverrideColor>(t.graphicObject(), "_Color", "Blue");
         blue->SetPropertyValue(kBlue);
         t.Rendered();
         // The order becomes Blue, Green. Green is now applied last, so sibling order decides and
         // not which child was added last.
         blue->transform()->SetAsFirstSibling();
     },
     kGreen},
    {"ComponentAddedOnTheSameChild",
     [](StructureChangeTest& t) {
         // Both components sit on one object here, so sibling order can't decide between them; the
         // one added later wins.
         auto blue = t.green->gameObject()->AddComponent<GraphicPropertyOverrideColor>();
         blue->SetPropertyName("_Color");
         blue->SetPropertyValue(kBlue);
     },
     kBlue},
    {"ComponentDestroyed", [](StructureChangeTest& t) { DestroyImmediate(t.green); }, kRed},
    {"ChildDestroyed", [](StructureChangeTest& t) { DestroyImmediate(t.green->gameObject()); }, kRed},
    {"ChildDeactivated", [](StructureChangeTest& t) { t.green->gameObject()->SetActive(false); }, kRed},
    {"ComponentDisabled", [](StructureChangeTest& t) { t.green->SetEnabled(false); }, kRed},
    {"OverrideDisabled", [](StructureChangeTest& t) { t.effect->SetEnabled(false); }, kRed},
    {"OverrideDestroyed", [](StructureChangeTest& t) { DestroyImmediate(t.effect); }, kRed},
    {"OverrideDestroyedAndAddedAgain",
     [](StructureChangeTest& t) {
         DestroyImmediate(t.effect);
         t.Rendered();
         // The green child was left in place, so the new override has to pick up a child that
         // existed before it did.
         t.effect = t.image->gameObject()->AddComponent<GraphicMaterialOverride>();
     },
     kGreen},
    {"ReplacerAddedAfterTheOverride",
     [](StructureChangeTest& t) {
         auto replacement = Material::Create(t.glow->shader(), "Replacement");
         replacement->SetColor("_Color", kBlue);
         // The replacer follows the override on the same object, so its material takes the place
         // of the one built with green.
         t.image->gameObject()->AddComponent<GraphicMaterialReplacer>()->SetMaterial(replacement);
     },
     kBlue},
};

// Only tests declared on this class run once per table row; the TEST_F cases below use the plain
// fixture and run once.
class StructureChange : public StructureChangeTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(StructureChange, ReachesTheNextRebuildOfAMaterialAlreadyBuilt) {
    StepFrame(0.02);
    // Without this check, the rows that expect red would also pass if green had never been
    // applied.
    ASSERT_EQ(image->materialForRendering()->GetColor("_Color"), kGreen);

    GetParam().change(*this);
    image->SetMaterialDirty();  // rebuilt whether or not the change marked it
    StepFrame(0.02);

    EXPECT_EQ(image->materialForRendering()->GetColor("_Color"), GetParam().image);
    EXPECT_EQ(glow->GetColor("_Color"), kRed) << "the shared material is never written";
}

INSTANTIATE_TEST_SUITE_P(Changes, StructureChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Unlike the table's test, this one never marks the image itself, so it shows which graphic a
// value change marks.
TEST_F(StructureChangeTest, AComponentMarksTheOverrideOnItsParentAsItIsNow) {
    StepFrame(0.02);
    green->transform()->SetParent(OtherImage()->transform(), false);
    // The frame uses up the marks left by the move, so the checks below see only what
    // SetPropertyValue marks.
    StepFrame(0.02);

    green->SetPropertyValue(kBlue);
    EXPECT_TRUE(other->isMaterialDirty());
    EXPECT_FALSE(image->isMaterialDirty());

    green->transform()->SetParent(graphicObject(), false);
    StepFrame(0.02);
    DestroyImmediate(effect);
    // Clears any mark left by destroying the override; otherwise the EXPECT_FALSE below could not
    // tell it from one made by the component.
    UI::RebuildMarkedGraphics();
    // The value really changes, from blue to green, so the missing mark can't be put down to
    // setting an equal value.
    green->SetPropertyValue(kGreen);  // no override on the parent now: nothing to mark
    EXPECT_FALSE(image->isMaterialDirty());

    effect = image->gameObject()->AddComponent<GraphicMaterialOverride>();
    StepFrame(0.02);
    green->SetPropertyValue(kBlue);
    EXPECT_TRUE(image->isMaterialDirty());
    StepFrame(0.02);
    EXPECT_EQ(image->materialForRendering()->GetColor("_Color"), kBlue);
}

TEST_F(StructureChangeTest, AResetReadsTheMaterialOfTheGraphicOnItsParentAsItIsNow) {
    StepFrame(0.02);
    auto blueMaterial = Material::Create(glow->shader(), "Blue");
    blueMaterial->SetColor("_Color", kBlue);
    OtherImage()->SetMaterial(blueMaterial);
    // No frame runs between this move and the reset, so the new parent has to be looked up during
    // the reset itself. The component holds green and the first image's material is red, so blue
    // can only come from the other image.
    green->transform()->SetParent(other->transform(), false);

    green->ResetPropertyToDefault();

    EXPECT_EQ(green->PropertyValue(), kBlue);
}

}  // namespace
