// Rectangle transforms: layout by anchors, pivot and size in nested parents, world corners,
// pivot positions, and the mapping into canvas space.

#include <optional>

#include "UiTest.h"

namespace {

using namespace Engine;
using UiTests::UiTest;

// With the defaults a 100 x 100 rectangle sits with its middle on the middle of its parent; a case
// names only what differs, from the front of the list.
struct Layout {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100}, anchoredPosition{0, 0};
    Vector3 scale{1, 1, 1};
};

// Sets every field, the defaults included, so nothing of the object's earlier layout is left over.
void Apply(RectTransform& rt, const Layout& l) {
    rt.SetAnchorMin(l.anchorMin);
    rt.SetAnchorMax(l.anchorMax);
    rt.SetPivot(l.pivot);
    rt.SetSizeDelta(l.sizeDelta);
    rt.SetAnchoredPosition(l.anchoredPosition);
    rt.SetLocalScale(l.scale);
}

// Input and results of one layout. `rect` is in the child's own space, measured from its pivot,
// while the corners and the position are in world space. In "TopLeftAnchorAndPivot" the anchor is
// the parent's corner (-100, 50) and the pivot lies on it, so a 30 x 20 child has the rect (0,
// -20, 30, 20) and world corners (-100, 30) and (-70, 50).
struct LayoutCase {
    const char* name;
    Vector3 parentPosition;
    Vector3 parentScale;
    // In "NestedStretchedParent" it takes the left half of the parent, from (-100, -50) to (0,
    // 50), so the child anchored to its upper right corner has its pivot at (0, 50).
    std::optional<Layout> middle;  // an object between the 200 x 100 parent and the child
    Layout child;
    Rect rect;
    Vector3 lowerLeft, upperRight, position;
};

// The parent is a root rectangle of 200 x 100 with its pivot in the middle: its rect runs
// from (-100, -50) to (100, 50).
const LayoutCase kLayouts[] = {
    // clang-format off
    {"PointAnchorsInTheMiddle", {0, 0, 0}, {1, 1, 1}, {},
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 10}, {0, 0}},
     {-10, -5, 20, 10}, {-10, -5, 0}, {10, 5, 0}, {0, 0, 0}},
    {"TopLeftAnchorAndPivot", {0, 0, 0}, {1, 1, 1}, {},
     {{0, 1}, {0, 1}, {0, 1}, {30, 20}, {0, 0}},
     {0, -20, 30, 20}, {-100, 30, 0}, {-70, 50, 0}, {-100, 50, 0}},
    {"StretchedAnchorsWithNegativeSizeDelta", {0, 0, 0}, {1, 1, 1}, {},
     {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0}},
     {-90, -45, 180, 90}, {-90, -45, 0}, {90, 45, 0}, {0, 0, 0}},
    {"AnchoredOffsetFromTheLowerRightCorner", {0, 0, 0}, {1, 1, 1}, {},
     {{1, 0}, {1, 0}, {0, 0}, {10, 10}, {-15, 5}},
     {0, 0, 10, 10}, {85, -45, 0}, {95, -35, 0}, {85, -45, 0}},
    {"OwnScaleGrowsAboutThePivot", {0, 0, 0}, {1, 1, 1}, {},
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.5f}, {20, 10}, {0, 0}, {2, 2, 1}},
     {-5, -5, 20, 10}, {-10, -10, 0}, {30, 10, 0}, {0, 0, 0}},
    {"MovedAndScaledParent", {50, 20, 0}, {0.5f, 2, 1}, {},
     {{0, 1}, {0, 1}, {0, 1}, {30, 20}, {0, 0}},
     {0, -20, 30, 20}, {0, 80, 0}, {15, 120, 0}, {0, 120, 0}},
    {"NestedStretchedParent", {0, 0, 0}, {1, 1, 1},
     Layout{{0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}},
     {{1, 1}, {1, 1}, {1, 1}, {10, 20}, {0, 0}},
     {-10, -20, 10, 20}, {-10, 30, 0}, {0, 50, 0}, {0, 50, 0}},
};
// clang-format on

class RectLayout : public UiTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(RectLayout, GivesTheRectCornersAndPivotPosition) {
    const LayoutCase& c = GetParam();
    auto parentObject = GameObject::Create<RectTransform>("Parent");
    // transform() gives the base type; the cast succeeds because the object was created with a
    // RectTransform.
    auto* parent = dynamic_cast<RectTransform*>(parentObject->transform());
    parent->SetSizeDelta({200, 100});
    parent->SetLocalPosition(c.parentPosition);
    parent->SetLocalScale(c.parentScale);
    Transform* holder = parent;
    if (c.middle) {
        auto middle = GameObject::Create<RectTransform>("Middle");
        middle->transform()->SetParent(parent, false);
        Apply(*dynamic_cast<RectTransform*>(middle->transform()), *c.middle);
        holder = middle->transform();
    }
    auto childObject = GameObject::Create<RectTransform>("Child");
    childObject->transform()->SetParent(holder, false);
    auto* child = dynamic_cast<RectTransform*>(childObject->transform());
    Apply(*child, c.child);

    // With stretched anchors the size is the span of the anchors plus sizeDelta: 200 - 20 by 100 -
    // 10 is 180 x 90, which a middle pivot places at (-90, -45). Scale does not enter:
    // "OwnScaleGrowsAboutThePivot" keeps its 20 x 10 rect.
    EXPECT_EQ(child->rect(), c.rect);
    const auto corners = child->GetWorldCorners();
    // The corners run from the lower left by way of the upper left to the upper right and the
    // lower right. A child's scale works about its pivot: x from -5 to 15 at scale 2 becomes -10
    // to 30.
    EXPECT_EQ(corners[0], c.lowerLeft);
    EXPECT_EQ(corners[2], c.upperRight);
    EXPECT_EQ(corners[1], (Vector3{c.lowerLeft.x, c.upperRight.y, 0}));
    EXPECT_EQ(corners[3], (Vector3{c.upperRight.x, c.lowerLeft.y, 0}));
    // The parent's scale comes before its offset: in "MovedAndScaledParent" the anchor (-100, 50)
    // times (0.5, 2) is (-50, 100), and adding (50, 20) gives (0, 120).
    EXPECT_EQ(child->position(), c.position);
    // Reading it back must give the value that was set, whatever the parent's place and scale.
    EXPECT_EQ(child->anchoredPosition(), c.child.anchoredPosition);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RectLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

class RectTransformTest : public UiTest {};

TEST_F(RectTransformTest, ChildrenFollowTheirAnchorsWhenTheParentIsResized) {
    auto parentObject = GameObject::Create<RectTransform>("Parent");
    auto* parent = dynamic_cast<RectTransform*>(parentObject->transform());
    parent->SetSizeDelta({200, 100});
    auto corner = GameObject::Create<RectTransform>("Corner");
    corner->transform()->SetParent(parent, false);
    auto* rt = dynamic_cast<RectTransform*>(corner->transform());
    Apply(*rt, {{0, 1}, {0, 1}, {0, 1}, {30, 20}, {5, -5}});
    auto stretched = GameObject::Create<RectTransform>("Stretched");
    stretched->transform()->SetParent(parent, false);
    auto* st = dynamic_cast<RectTransform*>(stretched->transform());
    Apply(*st, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}});

    // Resized only after both children are laid out, so their positions have to be worked out anew
    // and not kept from before.
    parent->SetSizeDelta({400, 300});

    // The parent now runs from (-200, -150) to (200, 150); its upper left corner (-200, 150) plus
    // the offset (5, -5) gives this point.
    EXPECT_EQ(rt->position(), (Vector3{-195, 145, 0}));
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{5, -5}));
    // The new span less 20 in each direction: 380 x 280 about the middle.
    EXPECT_EQ(st->rect(), (Rect{-190, -140, 380, 280}));
}

TEST_F(RectTransformTest, SetSizeWithCurrentAnchorsGivesTheSizeWhateverTheAnchors) {
    auto parentObject = GameObject::Create<RectTransform>("Parent");
    auto* parent = dynamic_cast<RectTransform*>(parentObject->transform());
    parent->SetSizeDelta({200, 100});
    auto childObject = GameObject::Create<RectTransform>("Child");
    childObject->transform()->SetParent(parent, false);
    auto* child = dynamic_cast<RectTransform*>(childObject->transform());
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 0.5f});

    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 50);
    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 40);

    // The anchors span the full width of 200 and half the height, 50. The wanted size less that
    // span is what gets stored: 50 - 200 = -150 and 40 - 50 = -10.
    EXPECT_EQ(child->sizeDelta(), (Vector2{-150, -10}));
    EXPECT_EQ(child->rect().width, 50);
    EXPECT_EQ(child->rect().height, 40);
    child->SetSize({7, 9});
    EXPECT_EQ(child->rect().width, 7);
    EXPECT_EQ(child->rect().height, 9);
}

TEST_F(RectTransformTest, ReparentingKeepsTheWorldPositionOfThePivot) {
    auto a = GameObject::Create<RectTransform>("A");
    a->transform()->SetLocalPosition({30, 40, 0});
    auto b = GameObject::Create<RectTransform>("B");
    b->transform()->SetLocalPosition({-10, 5, 0});
    auto* rt = dynamic_cast<RectTransform*>(b->transform());

    // The true asks for the world position to be kept, so the local values have to change.
    rt->SetParent(a->transform(), true);

    EXPECT_EQ(rt->position(), (Vector3{-10, 5, 0}));
    // The offset from A's middle at (30, 40): -10 - 30 = -40 and 5 - 40 = -35.
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{-40, -35}));
}

TEST_F(RectTransformTest, AGraphicGivesAPlainObjectARectTransform) {
    auto go = GameObject::Create("Plain");
    go->transform()->SetLocalPosition({3, 4, 0});
    go->AddComponent<UI::Image>();
    // Fetched after the image was added: the plain transform has given way to another object, so a
    // pointer taken earlier must not be used here.
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    ASSERT_NE(rt, nullptr);
    // The position set on the plain transform is carried over to the new one.
    EXPECT_EQ(rt->position(), (Vector3{3, 4, 0}));
    EXPECT_EQ(rt->GetComponent<UI::Image>()->rectTransform(), rt);
}

// `world` and `local` name the same point, before and after the mapping into the canvas.
struct CanvasCase {
    const char* name;
    Vector3 canvasPosition, canvasScale;
    Vector2 canvasPivot;
    Vector3 world, local;
};

const CanvasCase kCanvasSpaces[] = {
    {"AtTheOrigin", {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f}, {10, -20, 0}, {10, -20, 0}},
    {"Moved", {100, 50, 0}, {1, 1, 1}, {0.5f, 0.5f}, {110, 60, 0}, {10, 10, 0}},
    {"MovedAndScaled", {100, 50, 0}, {2, 4, 1}, {0, 0}, {110, 60, 0}, {5, 2.5f, 0}},
};

class CanvasSpace : public UiTest, public testing::WithParamInterface<CanvasCase> {};

TEST_P(CanvasSpace, MapsWorldPointsAndPivotsIntoCanvasSpace) {
    const CanvasCase& c = GetParam();
    auto canvas = MakeCanvas({200, 100}, c.canvasPivot);
    canvas->transform()->SetLocalPosition(c.canvasPosition);
    canvas->transform()->SetLocalScale(c.canvasScale);
    // The offset is taken off first and the scale divided out after: for "MovedAndScaled" (110 -
    // 100) / 2 = 5 and (60 - 50) / 4 = 2.5.
    EXPECT_EQ(canvas->transform()->InverseTransformPoint(c.world), c.local);

    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {10, 10});
    image->transform()->SetPosition(c.world);
    EXPECT_EQ(image->GetComponentInParent<Canvas>(), canvas);
    // The same point by way of an object: the image's pivot is put at the world point and read
    // back, so setting and getting a position under a moved and scaled parent must agree.
    EXPECT_EQ(canvas->transform()->InverseTransformPoint(image->transform()->position()), c.local);
}

INSTANTIATE_TEST_SUITE_P(Canvases, CanvasSpace, testing::ValuesIn(kCanvasSpaces),
                         [](const testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

}  // namespace
