// GetModifiers: which components of which children it yields, in which order, lazily, with one
// list emptied after each walk, and refusing overlapping walks; and how the override applies
// what it finds.

#include <stdexcept>
#include <string>
#include <vector>

#include "EffectsTest.h"

namespace {

using namespace Engine;
using namespace UIEffects;
using EffectsTests::EffectsTest;

// Hangs property components at different places around an overridden graphic and checks what a
// walk over GetModifiers yields. Walk turns the yielded components into property names, so order
// and content are compared as lists of strings. The override keeps one list, holding the
// components of the child being walked, and its walks share it; the tests therefore look at it
// during, after and halfway through a walk, and expect overlapping walks to throw. The last tests
// ask for the rendered material to see which of the found values arrive there.
class ModifierWalkTest : public EffectsTest {
protected:
    ModifierWalkTest() { Build(); }

    // The property names of what a walk yields.
    std::vector<std::string> Walk(bool includeInactive) {
        std::vector<std::string> names;
        for (IMaterialPropertyModifier& m : effect->GetModifiers(includeInactive)) names.push_back(m.PropertyName());
        return names;
    }
};

// ---- Which components are found ----

enum class Place { ActiveChild, InactiveChild, DisabledComponent, Grandchild, OverrideObject };

struct FindCase {
    const char* name;
    Place place;
    bool includeInactive;
    // Each place gets a single component, so a walk must give exactly one "_Value" when this is
    // true and nothing at all otherwise.
    bool found;
};

const FindCase kFinds[] = {
    {"ActiveChild", Place::ActiveChild, false, true},
    {"InactiveChildSkipped", Place::InactiveChild, false, false},
    {"InactiveChildListedWithInactive", Place::InactiveChild, true, true},
    {"DisabledComponentSkipped", Place::DisabledComponent, false, false},
    {"DisabledComponentListedWithInactive", Place::DisabledComponent, true, true},
    {"GrandchildNeverFound", Place::Grandchild, true, false},
    {"OverrideObjectNeverSearched", Place::OverrideObject, true, false},
};

class FindModifiers : public ModifierWalkTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindModifiers, YieldsTheComponentsOfTheDirectChildrenThatCount) {
    const FindCase& c = GetParam();
    switch (c.place) {
        case Place::ActiveChild: AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value"); break;
        case Place::InactiveChild:
            // Only the child object is switched off; the component's own enabled flag stays as it
            // was. The next case does the reverse, so the two flags are tested apart.
            AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value")->gameObject()->SetActive(false);
            break;
        case Place::DisabledComponent:
            AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value")->SetEnabled(false);
            break;
        case Place::Grandchild: {
            auto child = GameObject::Create("Middle");
            // "Middle" is a direct child without a modifier of its own. The component one level
            // further down must stay out even when inactive ones are included.
            child->transform()->SetParent(graphicObject(), false);
            AddProperty<GraphicPropertyOverrideFloat>(child->transform(), "_Value");
            break;
        }
        case Place::OverrideObject:
            // The component sits beside the override on the graphic's own object, which is the
            // parent of the searched children and not one of them.
            image->gameObject()->AddComponent<GraphicPropertyOverrideFloat>()->SetPropertyName("_Value");
            break;
    }

    EXPECT_EQ(Walk(c.includeInactive), c.found ? std::vector<std::string>{"_Value"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Places, FindModifiers, testing::ValuesIn(kFinds),
                         [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(ModifierWalkTest, AChildUnderAnInactiveParentCountsByItsOwnFlag) {
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value");
    // The child's own flag is still on although it is no longer active in the hierarchy, so a
    // check of the hierarchy state would yield nothing here.
    image->gameObject()->SetActive(false);

    EXPECT_THAT(Walk(false), testing::ElementsAre("_Value"));
}

TEST_F(ModifierWalkTest, ChildrenComeInHierarchyOrderAndComponentsInComponentOrder) {
    auto a = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_A1", "A");
    a->gameObject()->AddComponent<GraphicPropertyOverrideColor>()->SetPropertyName("_A2");
    auto b = AddProperty<GraphicPropertyOverrideInt>(graphicObject(), "_B", "B");
    EXPECT_THAT(Walk(false), testing::ElementsAre("_A1", "_A2", "_B"));

    // Moving B to the front changes the order of the children only; _A1 and _A2 sit on one object
    // and keep their order.
    b->transform()->SetAsFirstSibling();

    EXPECT_THAT(Walk(false), testing::ElementsAre("_B", "_A1", "_A2"));
}

// ---- Laziness and the one list ----

TEST_F(ModifierWalkTest, NothingRunsUntilTheSequenceIsWalked) {
    auto sequence = effect->GetModifiers(false);
    // The component is added after the sequence was made, so a GetModifiers that searched at the
    // call would miss it.
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value");

    std::vector<std::string> names;
    for (IMaterialPropertyModifier& m : sequence) names.push_back(m.PropertyName());

    EXPECT_THAT(names, testing::ElementsAre("_Value"));
}

TEST_F(ModifierWalkTest, TheListHoldsTheCurrentChildDuringAWalkAndIsEmptyAfterIt) {
    auto a = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_A1", "A");
    a->gameObject()->AddComponent<GraphicPropertyOverrideFloat>()->SetPropertyName("_A2");
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_B", "B");

    std::vector<size_t> sizes;
    for ([[maybe_unused]] IMaterialPropertyModifier& m : effect->GetModifiers(false))
        sizes.push_back(effect->modifiers().size());

    // A has two components, so the list has size 2 at both of its yields; B then replaces them
    // with its single one.
    EXPECT_THAT(sizes, testing::ElementsAre(2, 2, 1));
    EXPECT_TRUE(effect->modifiers().empty());
    EXPECT_THAT(Walk(true), testing::ElementsAre("_A1", "_A2", "_B"));
    EXPECT_TRUE(effect->modifiers().empty());
}

TEST_F(ModifierWalkTest, AnAbandonedWalkLeavesItsChildInTheListAndTheNextWalkReplacesIt) {
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_A", "A");
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_B", "B");
    {
        // The inner scope ends both the iterator and the sequence after the first item, which
        // abandons the walk before it reaches B.
        auto sequence = effect->GetModifiers(false);
        auto it = sequence.begin();
        ASSERT_NE(it, sequence.end());
        EXPECT_EQ(it->PropertyName(), "_A");
    }
    // The list is emptied when a walk runs to its end, not when it is dropped. The size is
    // asserted first because the next line indexes the list.
    ASSERT_EQ(effect->modifiers().size(), 1u);
    EXPECT_EQ(effect->modifiers()[0]->PropertyName(), "_A");

    // The leftover _A must not appear twice: the new walk fills the list afresh for each child.
    EXPECT_THAT(Walk(false), testing::ElementsAre("_A", "_B"));
    EXPECT_TRUE(effect->modifiers().empty());
}

TEST_F(ModifierWalkTest, OverlappingWalksOfOneOverrideFailLoudly) {
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_A", "A");
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_B", "B");
    std::vector<std::string> outer;

    for (IMaterialPropertyModifier& m : effect->GetModifiers(false)) {
        outer.push_back(m.PropertyName());
        EXPECT_THROW(Walk(false), std::logic_error);
        // Making a second sequence is allowed, since nothing runs yet; begin is what starts the
        // walk and throws, whichever value includeInactive has.
        auto again = effect->GetModifiers(true);
        EXPECT_THROW(again.begin(), std::logic_error);
    }

    EXPECT_THAT(outer, testing::ElementsAre("_A", "_B")) << "the walk going on is not disturbed";
    EXPECT_THAT(Walk(false), testing::ElementsAre("_A", "_B")) << "after it, walks run again";
}

TEST_F(ModifierWalkTest, OneSequenceMayBeWalkedAgainAfterItsWalkEnded) {
    AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_A");
    auto sequence = effect->GetModifiers(false);
    int yielded = 0;
    for (int round = 0; round < 2; ++round)
        for ([[maybe_unused]] IMaterialPropertyModifier& m : sequence) ++yielded;
    // One component walked in two rounds gives 2; a sequence that could be used only once would
    // stop at 1.
    EXPECT_EQ(yielded, 2);
}

// ---- What the override applies ----

TEST_F(ModifierWalkTest, AComponentWithAnEmptyPropertyNameIsListedButNotApplied) {
    auto unnamed = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "");
    unnamed->SetPropertyValue(7);

    EXPECT_THAT(Walk(false), testing::ElementsAre(""));
    auto buffer = Rendered();
    // The override renders a copy even with nothing to apply, so the check below looks at that
    // copy and not at the shared material.
    ASSERT_NE(buffer, glow);
    EXPECT_FALSE(buffer->HasProperty(""));
}

TEST_F(ModifierWalkTest, OfTwoChildrenSettingOnePropertyTheLaterInHierarchyOrderWins) {
    auto first = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value", "First");
    auto second = AddProperty<GraphicPropertyOverrideRange>(graphicObject(), "_Value", "Second");
    first->SetPropertyValue(0.1f);
    second->SetPropertyValue(0.2f);
    // Both children write the same property in walk order: 0.1 first, then 0.2 over it.
    EXPECT_EQ(Rendered()->GetFloat("_Value"), 0.2f);

    // The order becomes Second, First, so 0.1 is now written last. The graphic is then marked by
    // hand, so that its material is made again in the new order.
    first->transform()->SetAsLastSibling();
    image->SetMaterialDirty();

    EXPECT_EQ(Rendered()->GetFloat("_Value"), 0.1f);
}

TEST_F(ModifierWalkTest, AnInactiveChildsValueIsNotApplied) {
    auto value = AddProperty<GraphicPropertyOverrideFloat>(graphicObject(), "_Value");
    value->SetPropertyValue(0.9f);
    value->gameObject()->SetActive(false);

    // The value 0.5 is the material's own; the 0.9 stays behind in the inactive child.
    EXPECT_EQ(Rendered()->GetFloat("_Value"), 0.5f);
}

}  // namespace
