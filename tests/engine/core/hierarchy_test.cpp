// Transforms, activity and component lookups.

#include "EngineTest.h"

namespace EngineTests {
namespace {

using Engine::GameObject;
using Engine::Ref;
using Engine::Transform;
using Engine::Vector3;

using HierarchyTest = EngineTest;

// Passing false keeps the new object's local values. Under a parent scaled by 2 its local scale
// stays 1 instead of becoming 0.5, and the world scales expected below rely on that.
Ref<GameObject> Child(const char* name, const Ref<GameObject>& parent) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

// The names keep the order of the list, so ElementsAre on them checks sibling order too.
std::vector<std::string> Names(const std::vector<Transform*>& transforms) {
    std::vector<std::string> names;
    for (auto* t : transforms) names.push_back(t->name());
    return names;
}

// A local value is multiplied by the parent's world scale and added to the parent's world
// position, axis by axis. For mid: 10 + 2 * 1 = 12 and 20 + 2 * 1 = 22, with world scale (2 * 0.5,
// 2 * 3, 1) = (1, 6, 1). For leaf: 12 + 1 * 4 = 16, 22 + 6 * 1 = 28 and 0 + 1 * 5 = 5.
TEST_F(HierarchyTest, WorldPositionFollowsParentsPositionAndScale) {
    auto root = GameObject::Create("root");
    root->transform()->SetLocalPosition({10, 20, 0});
    root->transform()->SetLocalScale({2, 2, 1});
    auto mid = Child("mid", root);
    mid->transform()->SetLocalPosition({1, 1, 0});
    mid->transform()->SetLocalScale({0.5f, 3, 1});
    auto leaf = Child("leaf", mid);
    leaf->transform()->SetLocalPosition({4, 1, 5});

    EXPECT_EQ(mid->transform()->position(), Vector3(12, 22, 0));
    EXPECT_EQ(leaf->transform()->position(), Vector3(16, 28, 5));
    EXPECT_EQ(leaf->transform()->lossyScale(), Vector3(1, 6, 1));
    // The inverse takes off mid's position before it divides by the world scale: (16 - 12) / 1 =
    // 4, (28 - 22) / 6 = 1, 5 / 1 = 5.
    EXPECT_EQ(mid->transform()->InverseTransformPoint({16, 28, 5}), Vector3(4, 1, 5));
    EXPECT_EQ(mid->transform()->TransformPoint({4, 1, 5}), Vector3(16, 28, 5));

    leaf->transform()->SetPosition({12, 22, 0});
    EXPECT_EQ(leaf->transform()->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(leaf->transform()->root(), root->transform());
}

// With true the local values are worked out anew: (14 - 10) / 2 = 2, 6 / 2 = 3, and scale 1 / 2 =
// 0.5. With false they stay as they were, and the object moves in the world to 10 + 2 * 14 = 38
// and 2 * 6 = 12.
TEST_F(HierarchyTest, SetParentKeepsWorldPositionAndScaleOrLocalValues) {
    struct Case {
        bool worldPositionStays;
        Vector3 localPosition, localScale;
    };
    // Parent at (10, 0, 0) scaled by 2; the child starts as a root at (14, 6, 0), scale 1.
    for (auto c : {Case{true, {2, 3, 0}, {0.5f, 0.5f, 1}}, Case{false, {14, 6, 0}, {1, 1, 1}}}) {
        auto parent = GameObject::Create("parent");
        parent->transform()->SetLocalPosition({10, 0, 0});
        parent->transform()->SetLocalScale({2, 2, 1});
        auto child = GameObject::Create("child");
        child->transform()->SetLocalPosition({14, 6, 0});
        child->transform()->SetParent(parent->transform(), c.worldPositionStays);
        EXPECT_EQ(child->transform()->parent(), parent->transform());
        EXPECT_EQ(child->transform()->localPosition(), c.localPosition) << c.worldPositionStays;
        EXPECT_EQ(child->transform()->localScale(), c.localScale) << c.worldPositionStays;
        if (c.worldPositionStays) {
            EXPECT_EQ(child->transform()->position(), Vector3(14, 6, 0));
        }

        child->transform()->SetParent(nullptr, true);  // back to a root, world values kept
        EXPECT_EQ(child->transform()->position(), c.worldPositionStays ? Vector3(14, 6, 0) : Vector3(38, 12, 0));
    }
}

TEST_F(HierarchyTest, ChildrenKeepTheirOrder) {
    auto root = GameObject::Create("root");
    auto a = Child("a", root), b = Child("b", root), c = Child("c", root);
    EXPECT_THAT(Names(root->transform()->children()), testing::ElementsAre("a", "b", "c"));
    EXPECT_EQ(root->transform()->GetChild(1), b->transform());
    // Three children take the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(root->transform()->GetChild(3), std::out_of_range);
    EXPECT_EQ(c->transform()->GetSiblingIndex(), 2u);

    c->transform()->SetAsFirstSibling();
    EXPECT_THAT(Names(root->transform()->children()), testing::ElementsAre("c", "a", "b"));
    a->transform()->SetAsLastSibling();
    EXPECT_THAT(Names(root->transform()->children()), testing::ElementsAre("c", "b", "a"));

    // An object that loses its parent goes after the existing roots, so b follows root in that
    // list. Setting its index to 0 then reorders the roots as it would children, and pushes root
    // to 1.
    b->transform()->SetParent(nullptr);  // leaves; the others close up
    EXPECT_THAT(Names(root->transform()->children()), testing::ElementsAre("c", "a"));
    auto roots = Engine::SceneManager::GetRootObjects();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1], b);
    b->transform()->SetSiblingIndex(0);
    EXPECT_EQ(Engine::SceneManager::GetRootObjects()[0], b);
    EXPECT_EQ(root->transform()->GetSiblingIndex(), 1u);
}

// Accepting either parent would close a loop in the tree, and a walk up the parents would not end.
// Each of the two calls logs one error and leaves the tree as it was.
TEST_F(HierarchyTest, ParentInsideOwnSubtreeIsRefused) {
    Engine::ScopedLogCapture log;
    auto root = GameObject::Create("root");
    auto child = Child("child", root);
    root->transform()->SetParent(child->transform());
    root->transform()->SetParent(root->transform());
    EXPECT_EQ(root->transform()->parent(), nullptr);
    EXPECT_EQ(child->transform()->parent(), root->transform());
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 2u);
}

// activeSelf is the object's own switch, while activeInHierarchy also needs the switch of each
// parent above it. Moving leaf from the inactive mid to the active root therefore makes it active
// without a SetActive call on leaf.
TEST_F(HierarchyTest, ActiveInHierarchyNeedsEveryParentActive) {
    auto root = GameObject::Create("root");
    auto mid = Child("mid", root);
    auto leaf = Child("leaf", mid);
    mid->SetActive(false);
    EXPECT_TRUE(root->activeInHierarchy());
    EXPECT_FALSE(mid->activeInHierarchy());
    EXPECT_FALSE(leaf->activeInHierarchy());
    EXPECT_TRUE(leaf->activeSelf());

    leaf->transform()->SetParent(root->transform());
    EXPECT_TRUE(leaf->activeInHierarchy());
    root->SetActive(false);
    EXPECT_FALSE(leaf->activeInHierarchy());
    root->SetActive(true);
    mid->SetActive(true);
    EXPECT_TRUE(leaf->activeInHierarchy());
    EXPECT_TRUE(mid->activeInHierarchy());
}

// Lookups: by class, by derived class and by interface.
class Graphic : public Engine::Behaviour {};
class Image : public Graphic {};
// Not derived from an engine class, so a lookup by it has to cross from the component to another
// base of the same object.
class Modifier {
public:
    virtual ~Modifier() = default;
};
class ColorModifier : public Engine::Behaviour, public Modifier {};
class FloatModifier : public Engine::Behaviour, public Modifier {};
class Canvas : public Engine::Behaviour {};

// The four components are the transform, which comes first, and the three added here in order. The
// transform is not a Behaviour, so that lookup gives three.
TEST_F(HierarchyTest, ComponentsAreKeptInOrderAndFoundByTypeOrInterface) {
    auto go = GameObject::Create();
    auto f = go->AddComponent<FloatModifier>();
    auto image = go->AddComponent<Image>();
    auto c = go->AddComponent<ColorModifier>();

    ASSERT_EQ(go->components().size(), 4u);
    EXPECT_EQ(go->components()[0], go->transform());
    EXPECT_EQ(go->GetComponent<Transform>(), go->transform());
    EXPECT_EQ(go->GetComponent<Graphic>(), image);  // derived class matches
    EXPECT_FALSE(go->GetComponent<Canvas>());
    auto modifiers = go->GetComponents<Modifier>();
    ASSERT_EQ(modifiers.size(), 2u);
    EXPECT_EQ(modifiers[0], Ref<Modifier>(f.Get()));
    EXPECT_EQ(modifiers[1], Ref<Modifier>(c.Get()));
    EXPECT_EQ(go->GetComponents<Engine::Behaviour>().size(), 3u);
    EXPECT_EQ(image->GetComponent<FloatModifier>(), f);  // through a component

    Engine::DestroyImmediate(f);
    EXPECT_EQ(go->GetComponents<Modifier>().size(), 1u);
    EXPECT_EQ(go->components().size(), 3u);
}

TEST_F(HierarchyTest, ComponentInParentIsTheNearestOne) {
    auto root = GameObject::Create("root");
    auto outer = root->AddComponent<Canvas>();
    auto mid = Child("mid", root);
    auto inner = mid->AddComponent<Canvas>();
    auto leaf = Child("leaf", mid);

    EXPECT_EQ(leaf->GetComponentInParent<Canvas>(), inner);
    EXPECT_EQ(mid->GetComponentInParent<Canvas>(), inner);  // the object itself first
    EXPECT_EQ(root->GetComponentInParent<Canvas>(), outer);
    EXPECT_FALSE(leaf->GetComponentInParent<Image>());

    // This makes leaf inactive in the hierarchy as well, yet the search still climbs from it: it
    // passes over the canvas on mid and goes on to the one on root.
    mid->SetActive(false);
    EXPECT_EQ(leaf->GetComponentInParent<Canvas>(), outer);  // inactive objects are skipped
    EXPECT_EQ(leaf->GetComponentInParent<Canvas>(true), inner);
    EXPECT_EQ(Child("other", root)->GetComponentInParent<Canvas>(), outer);
}

// The images are added in the order root, b, a1, but the result follows the walk root, a, a1, b,
// which finishes the subtree of a before its sibling b.
TEST_F(HierarchyTest, ComponentsInChildrenDepthFirstInOrder) {
    auto root = GameObject::Create("root");
    auto a = Child("a", root);
    auto a1 = Child("a1", a);
    auto b = Child("b", root);
    auto rootImage = root->AddComponent<Image>();
    auto bImage = b->AddComponent<Image>();
    auto a1Image = a1->AddComponent<Image>();
    auto a1Color = a1->AddComponent<ColorModifier>();

    auto found = root->GetComponentsInChildren<Graphic>();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], rootImage);
    EXPECT_EQ(found[1], a1Image);
    EXPECT_EQ(found[2], bImage);
    EXPECT_EQ(root->GetComponentInChildren<ColorModifier>(), a1Color);
    EXPECT_EQ(root->GetComponentInChildren<Image>(), rootImage);

    // a1 is still switched on itself but lies below a, so its image and color modifier drop out of
    // the search, leaving the images of root and b. Passing true brings them back.
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentsInChildren<Graphic>().size(), 2u);
    EXPECT_FALSE(root->GetComponentInChildren<ColorModifier>());
    EXPECT_EQ(root->GetComponentInChildren<ColorModifier>(true), a1Color);
    EXPECT_EQ(root->GetComponentsInChildren<Graphic>(true).size(), 3u);
}

TEST_F(HierarchyTest, DestroyingAnObjectDestroysItsComponentsAndChildren) {
    auto root = GameObject::Create("root");
    auto mid = Child("mid", root);
    auto leaf = Child("leaf", mid);
    auto sibling = Child("sibling", root);
    auto midImage = mid->AddComponent<Image>();
    auto leafImage = leaf->AddComponent<Image>();
    // A plain pointer can't tell that its object is gone. The handle can, so it has to be made
    // before the destruction.
    Ref<Transform> leafTransform = leaf->transform();

    Engine::DestroyImmediate(mid);
    for (bool alive : {bool(mid), bool(leaf), bool(midImage), bool(leafImage), bool(leafTransform)})
        EXPECT_FALSE(alive);
    EXPECT_THAT(Names(root->transform()->children()), testing::ElementsAre("sibling"));
    EXPECT_TRUE(sibling);

    Engine::DestroyImmediate(root);
    EXPECT_FALSE(sibling);
    EXPECT_TRUE(Engine::SceneManager::GetRootObjects().empty());
}

// seenName is filled while the constructor runs. If the component were tied to its object only
// afterwards, gameObject() would be empty here and the name would be "none".
class Bound : public Engine::Behaviour {
public:
    Bound() : seenName(gameObject() ? gameObject()->name() : "none") {}
    std::string seenName;
};

TEST_F(HierarchyTest, ComponentConstructorAlreadySeesItsObject) {
    auto go = GameObject::Create("owner");
    EXPECT_EQ(go->AddComponent<Bound>()->seenName, "owner");
}

class WideTransform : public Transform {
public:
    int parentChanges = 0;

protected:
    void OnParentChanged() override { ++parentChanges; }
};

// A swap has to carry over what hangs on the old transform: local position, first place among the
// components, parent, place among siblings, and children. The old transform is destroyed by it, so
// a pointer taken earlier must not be used afterwards.
TEST_F(HierarchyTest, ObjectCanTakeATransformOfItsOwnKind) {
    auto parent = GameObject::Create("parent");
    auto go = Child("go", parent);
    auto kid = Child("kid", go);
    go->transform()->SetLocalPosition({3, 4, 0});
    Ref<Transform> old = go->transform();

    auto wide = go->UseTransform<WideTransform>();
    ASSERT_TRUE(wide);
    EXPECT_FALSE(old);
    EXPECT_EQ(go->transform(), wide.Get());
    EXPECT_EQ(go->components()[0], wide.Get());
    EXPECT_EQ(wide->localPosition(), Vector3(3, 4, 0));
    EXPECT_EQ(wide->parent(), parent->transform());
    EXPECT_EQ(parent->transform()->GetChild(0), wide.Get());
    EXPECT_EQ(kid->transform()->parent(), wide.Get());
    EXPECT_EQ(go->UseTransform<WideTransform>(), wide);  // already one: kept

    wide->SetParent(nullptr);
    // The one change is the SetParent just above: taking over the old transform's parent in
    // UseTransform did not count.
    EXPECT_EQ(wide->parentChanges, 1);
    auto made = GameObject::Create<WideTransform>("made");
    EXPECT_NE(dynamic_cast<WideTransform*>(made->transform()), nullptr);
}

}  // namespace
}  // namespace EngineTests
