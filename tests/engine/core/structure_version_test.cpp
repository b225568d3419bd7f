// The structure version: every change of parents, sibling order, components, activity and
// enabled state moves it, before the callbacks of the change run; changes that no lookup can
// see leave it alone.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "EngineTest.h"

namespace EngineTests {
namespace {

using Engine::GameObject;
using Engine::Ref;
using Engine::StructureVersion;

// Notes the structure version that its OnEnable and OnDisable see.
class VersionWatcher : public Engine::Behaviour {
public:
    uint64_t seenOnEnable = 0, seenOnDisable = 0;

protected:
    void OnEnable() override { seenOnEnable = StructureVersion(); }
    void OnDisable() override { seenOnDisable = StructureVersion(); }
};

class Plain : public Engine::Behaviour {};
class OwnTransform : public Engine::Transform {};

// A root with two children ("A", "B"), each with a behaviour, and a spare root.
struct Scene {
    Ref<GameObject> root = GameObject::Create("root");
    Ref<GameObject> a = Child("A"), b = Child("B");
    Ref<GameObject> spare = GameObject::Create("spare");
    Ref<Plain> onA = a->AddComponent<Plain>();

    Ref<GameObject> Child(const char* name) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        return go;
    }
};

struct ChangeCase {
    const char* name;
    std::function<void(Scene&)> change;
    bool moves;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"SetParentToAnotherParent", [](Scene& s) { s.a->transform()->SetParent(s.spare->transform(), false); }, true},
    {"SetParentToTheRoots", [](Scene& s) { s.a->transform()->SetParent(nullptr); }, true},
    {"SetSiblingIndex", [](Scene& s) { s.b->transform()->SetAsFirstSibling(); }, true},
    {"SetActiveOnAParent", [](Scene& s) { s.root->SetActive(false); }, true},
    {"SetActiveOnALeaf", [](Scene& s) { s.b->SetActive(false); }, true},
    {"AddComponent", [](Scene& s) { s.b->AddComponent<Plain>(); }, true},
    {"DestroyImmediateOfAComponent", [](Scene& s) { Engine::DestroyImmediate(s.onA); }, true},
    {"DestroyImmediateOfAnObject", [](Scene& s) { Engine::DestroyImmediate(s.b); }, true},
    {"DestroyAtTheEndOfTheFrame",
     [](Scene& s) {
         Engine::Destroy(s.onA);
         const uint64_t before = StructureVersion();
         Engine::StepFrame(0.02);
         EXPECT_FALSE(s.onA);
         EXPECT_NE(StructureVersion(), before) << "moved when the component went, not when it was asked for";
     },
     true},
    {"SetEnabled", [](Scene& s) { s.onA->SetEnabled(false); }, true},
    {"UseTransform", [](Scene& s) { s.a->UseTransform<OwnTransform>(); }, true},
    {"SetLocalPosition",
     [](Scene& s) {
         s.a->transform()->SetLocalPosition({1, 2, 3});
     },
     false},
    {"SetName", [](Scene& s) { s.a->SetName("renamed"); }, false},
    {"SetParentToTheSameParent", [](Scene& s) { s.a->transform()->SetParent(s.root->transform()); }, false},
    {"SetEnabledToTheSameValue", [](Scene& s) { s.onA->SetEnabled(true); }, false},
};

class StructureVersionTest : public EngineTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(StructureVersionTest, MovesOnEveryStructuralChangeAndOnNothingElse) {
    Scene scene;
    const uint64_t before = StructureVersion();
    GetParam().change(scene);
    if (GetParam().moves)
        EXPECT_GT(StructureVersion(), before);
    else
        EXPECT_EQ(StructureVersion(), before);
}

INSTANTIATE_TEST_SUITE_P(Changes, StructureVersionTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

using StructureVersionCallbacks = EngineTest;

TEST_F(StructureVersionCallbacks, TheCallbacksOfAChangeAlreadySeeTheNewVersion) {
    auto go = GameObject::Create("watched");
    uint64_t before = StructureVersion();
    auto watcher = go->AddComponent<VersionWatcher>();
    EXPECT_GT(watcher->seenOnEnable, before) << "AddComponent";

    before = StructureVersion();
    watcher->SetEnabled(false);
    EXPECT_GT(watcher->seenOnDisable, before) << "SetEnabled";

    watcher->SetEnabled(true);
    before = StructureVersion();
    go->SetActive(false);
    EXPECT_GT(watcher->seenOnDisable, before) << "SetActive";
}

TEST_F(StructureVersionCallbacks, NeverGoesBackAcrossAnEngineReset) {
    GameObject::Create("any")->AddComponent<Plain>();
    const uint64_t before = StructureVersion();
    Engine::ResetForTests();
    EXPECT_GE(StructureVersion(), before);
    EXPECT_NE(StructureVersion(), 0u);
}

// The list walked by a rebuild: gathered once while the version stands, again after it moves;
// a walk begun inside a walk gets a list of its own, and the outer walk keeps going over its
// list as it was.
TEST_F(StructureVersionCallbacks, ACachedListIsGatheredOncePerVersionAndANestedWalkHasItsOwn) {
    Engine::StructureCachedList<int> list;
    int gathered = 0, next = 0;
    auto gather = [&](std::vector<int>& out) {
        ++gathered;
        out.assign({next, next + 1});
    };
    auto walked = [](const auto& walk) { return std::vector<int>(walk.begin(), walk.end()); };

    EXPECT_EQ(walked(list.Begin(gather)), (std::vector<int>{0, 1}));
    EXPECT_EQ(walked(list.Begin(gather)), (std::vector<int>{0, 1}));
    EXPECT_EQ(gathered, 1);

    auto go = GameObject::Create("changes");
    go->AddComponent<Plain>();  // moves the version
    next = 10;
    {
        const auto outer = list.Begin(gather);
        EXPECT_EQ(gathered, 2);
        EXPECT_FALSE(outer.StructureMoved());
        next = 20;
        std::vector<int> seen;
        for (int item : outer) {
            seen.push_back(item);
            const auto inner = list.Begin(gather);  // as a modifier rebuilding its own graphic
            EXPECT_EQ(walked(inner), (std::vector<int>{20, 21}));
        }
        EXPECT_EQ(seen, (std::vector<int>{10, 11}));
        EXPECT_EQ(gathered, 4);
        go->SetActive(false);
        EXPECT_TRUE(outer.StructureMoved());
    }
    // The outer walk has ended: the next one takes the kept list again, gathered afresh as the
    // version moved.
    EXPECT_EQ(walked(list.Begin(gather)), (std::vector<int>{20, 21}));
    EXPECT_EQ(gathered, 5);
}

}  // namespace
}  // namespace EngineTests
