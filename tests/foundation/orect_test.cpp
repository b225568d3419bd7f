// Pivot rectangles: derived edges and corners, containment and overlap with their edges,
// grids and strips, the offset of ORectEx, random points, and the text form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Culture.h"
#include "foundation/ORect.h"
#include "foundation/SharedRandom.h"

namespace {

using Engine::Vector2;
using Tarvex::Collections::ORect;
using Tarvex::Collections::ORectEx;

// Compares floats exactly, so the expected numbers must be ones the rectangle arithmetic reaches
// without rounding.
MATCHER_P2(IsVec, x, y, "") { return arg.x == x && arg.y == y; }

TEST(ORectTest, EdgesAndCornersFollowFromPositionSizeAndPivot) {
    // The pivot defaults to the middle, so the left edge is 10 - 4 * 0.5 = 8. The y axis points
    // up, which puts the upper corners at yMax.
    ORect r(Vector2{10, 20}, Vector2{4, 2});
    EXPECT_EQ(r.xMin(), 8);
    EXPECT_EQ(r.xMax(), 12);
    EXPECT_EQ(r.yMin(), 19);
    EXPECT_EQ(r.yMax(), 21);
    EXPECT_THAT(r.UpLeft(), IsVec(8, 21));
    EXPECT_THAT(r.RightDown(), IsVec(12, 19));
    EXPECT_THAT(r.LeftDown(), IsVec(8, 19));
    EXPECT_THAT(r.UpRight(), IsVec(12, 21));
    // The argument is a fraction of the size measured from the lower left corner, so passing the
    // pivot gives back Position.
    EXPECT_THAT(r.GetPostion({0, 0}), IsVec(8, 19));
    EXPECT_THAT(r.GetPostion({1, 1}), IsVec(12, 21));
    EXPECT_THAT(r.GetPostion(r.Pivot), IsVec(10, 20));
    EXPECT_EQ(r.Width(), 4);
    EXPECT_EQ(r.x(), 10);

    // With the pivot at zero, Position is the lower left corner itself.
    ORect corner(Vector2{0, 0}, Vector2{4, 2}, Vector2{0, 0});
    EXPECT_THAT(corner.Max(), IsVec(4, 2));
    EXPECT_THAT(corner.Min(), IsVec(0, 0));
    // The numbers are x, y, width and height: 1 - 6 / 2 and 2 - 8 / 2 both give -2.
    ORect fromNumbers(1, 2, 6, 8);
    EXPECT_THAT(fromNumbers.Min(), IsVec(-2, -2));
}

TEST(ORectTest, ContainsPosCountsEveryEdgeAndCorner) {
    ORect r(Vector2{0, 0}, Vector2{4, 2}, Vector2{0, 0});
    struct Case {
        Vector2 pos;
        bool inside;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {{0, 0}, true},  {{4, 2}, true},      {{0, 2}, true},       {{4, 0}, true},     {{2, 0}, true},
        {{2, 1}, true},  {{-0.01f, 1}, false}, {{4.01f, 1}, false}, {{2, 2.01f}, false}, {{2, -0.01f}, false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(r.ContainsPos(c.pos), c.inside) << c.pos.x << "," << c.pos.y;
    // A negative width swaps the edges: xMin is 2 and xMax is -2, so no x can be at or above the
    // one and at or below the other.
    ORect negative(Vector2{0, 0}, Vector2{-4, 2});
    for (Vector2 p : {Vector2{0, 0}, Vector2{2, 0}, Vector2{-2, 0}}) EXPECT_FALSE(negative.ContainsPos(p));
}

// The result is a count of the other rectangle's corners, not an overlap test: 0 also comes back
// when the other encloses this one or crosses it. For the rectangle centred at (2, 1), only the
// corner (0, 0) falls inside, which gives 1.
TEST(ORectTest, ContainsRectCountsTheCornersInside) {
    ORect r(Vector2{0, 0}, Vector2{4, 2});
    struct Case {
        ORect other;
        int corners;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {r, 4},
        {ORect(Vector2{2, 0}, Vector2{4, 2}), 2},   // moved right by half its width
        {ORect(Vector2{0, 0}, Vector2{8, 8}), 0},   // encloses it
        {ORect(Vector2{2, 1}, Vector2{4, 2}), 1},
        {ORect(Vector2{0, 0}, Vector2{1, 1}), 4},
        {ORect(Vector2{0, 0}, Vector2{8, 1}), 0},   // crosses it without a corner inside
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(r.ContainsRect(c.other), c.corners) << c.other.ToString();
}

TEST(ORectTest, SpansThatTouchOverlapAndAnyGapSeparates) {
    ORect r(Vector2{0, 0}, Vector2{2, 2}, Vector2{0, 0});
    struct Case {
        ORect other;
        bool x, y, both;
    };
    // The gap cases miss by a hundredth: one starts at x 2.01 against a right edge of 2, the other
    // ends at y -0.01 against a bottom edge of 0. A gap on one axis is enough to separate the
    // rectangles, even if the other axis overlaps.
    const std::vector<Case> cases = {
        // clang-format off
        {ORect(Vector2{2, 0}, Vector2{2, 2}, Vector2{0, 0}), true, true, true},     // shares an edge
        {ORect(Vector2{2, 2}, Vector2{2, 2}, Vector2{0, 0}), true, true, true},     // shares a corner
        {ORect(Vector2{2.01f, 0}, Vector2{2, 2}, Vector2{0, 0}), false, true, false},
        {ORect(Vector2{0, -2.01f}, Vector2{2, 2}, Vector2{0, 0}), true, false, false},
        {ORect(Vector2{-1, -1}, Vector2{4, 4}, Vector2{0, 0}), true, true, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other.ToString());
        EXPECT_EQ(r.xOverlapRect(c.other), c.x);
        EXPECT_EQ(r.yOverlapRect(c.other), c.y);
        EXPECT_EQ(r.OverlapRect(c.other), c.both);
    }
    // Uses the centred pivot, so it spans 0.5 to 1.5 on both axes, well within 0 to 2.
    ORect inner(Vector2{1, 1}, Vector2{1, 1});
    EXPECT_TRUE(r.ContainsX(inner));
    EXPECT_TRUE(r.ContainsY(inner));
    EXPECT_TRUE(r.ContainsX(r));  // equal spans count
    EXPECT_FALSE(inner.ContainsX(r));
    // Spans 1.5 to 2.5 in y and so sticks out above the top edge at 2.
    EXPECT_FALSE(r.ContainsY(ORect(Vector2{0, 1.5f}, Vector2{1, 1}, Vector2{0, 0})));
}

TEST(ORectTest, SplitRectMakesTheGridColumnByColumnFromTheBottomUp) {
    ORect r(Vector2{2, 3}, Vector2{4, 6});
    auto cells = r.SplitRect(2, 3);
    ASSERT_EQ(cells.size(), 6u);
    // The rectangle spans 0 to 4 by 0 to 6, so each cell is 2 by 2. The index is column * 3 + row,
    // with row 0 at the bottom.
    const std::vector<Vector2> positions = {{1, 1}, {1, 3}, {1, 5}, {3, 1}, {3, 3}, {3, 5}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_THAT(cells[i].Position, IsVec(positions[i].x, positions[i].y)) << i;
        EXPECT_THAT(cells[i].Size, IsVec(2, 2));
        EXPECT_THAT(cells[i].Pivot, IsVec(0.5f, 0.5f));
    }
    // Cells inherit the pivot, here the upper left corner. The rectangle spans y from -6 to 0, so
    // the lowest cell ends at -4, and that edge is where its Position lies.
    ORect corner(Vector2{0, 0}, Vector2{4, 6}, Vector2{0, 1});
    auto pivoted = corner.SplitRect(2, 3);
    EXPECT_THAT(pivoted[0].Position, IsVec(0, -4));  // the upper left corner of the lower left cell
    EXPECT_THAT(pivoted[5].Position, IsVec(2, 0));
    // A count of zero or less on either axis gives an empty list and no error.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 3}, {2, 0}, {-1, 3}, {2, -2}})
        EXPECT_TRUE(r.SplitRect(w, h).empty()) << w << "x" << h;
}

TEST(ORectTest, SplitRectWidthAndHeightClampTheShare) {
    ORect r(Vector2{0, 0}, Vector2{8, 4}, Vector2{0, 0});
    struct Case {
        float per, first, second;
    };
    // The share is held to 0 through 1, so -1 gives the first part no width and 2 gives it all 8.
    // There are two parts in every case, and they meet at the first part's right edge.
    for (const auto& c : std::vector<Case>{{0.25f, 2, 6}, {-1, 0, 8}, {2, 8, 0}, {0.5f, 4, 4}}) {
        auto parts = r.SplitRectWidth(c.per);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].Width(), c.first) << c.per;
        EXPECT_EQ(parts[1].Width(), c.second) << c.per;
        EXPECT_EQ(parts[0].xMin(), 0);
        EXPECT_EQ(parts[1].xMin(), c.first);
        EXPECT_EQ(parts[1].xMax(), 8);
        EXPECT_EQ(parts[0].Height(), 4);
    }
    ORect centred(Vector2{4, 2}, Vector2{8, 4});
    // The first part is the lower one. The whole spans y from 0 to 4, so the parts span 0 to 1 and
    // 1 to 4, with centres at 0.5 and 2.5.
    auto lowerUpper = centred.SplitRectHeight(0.25f);
    EXPECT_THAT(lowerUpper[0].Size, IsVec(8, 1));
    EXPECT_THAT(lowerUpper[0].Position, IsVec(4, 0.5f));
    EXPECT_THAT(lowerUpper[1].Size, IsVec(8, 3));
    EXPECT_THAT(lowerUpper[1].Position, IsVec(4, 2.5f));
    EXPECT_EQ(centred.SplitRectHeight(5)[1].Height(), 0);
}

TEST(ORectTest, AnOffsetRectangleBehavesAsOneAtTheCombinedPosition) {
    ORectEx ex(Vector2{10, 20}, Vector2{4, 2});
    ex.PositionOff = {1, -1};
    // The position that counts is Position plus PositionOff, here (10 + 1, 20 - 1).
    ORect plain(Vector2{11, 19}, Vector2{4, 2});
    EXPECT_THAT(ex.Min(), IsVec(plain.xMin(), plain.yMin()));
    EXPECT_THAT(ex.Max(), IsVec(plain.xMax(), plain.yMax()));
    EXPECT_EQ(ex.x(), 11);
    EXPECT_THAT(ex.GetPostion({0, 0}), IsVec(9, 18));
    for (Vector2 p : {Vector2{9, 18}, Vector2{13, 20}, Vector2{8.9f, 19}, Vector2{11, 20.1f}})
        EXPECT_EQ(ex.ContainsPos(p), plain.ContainsPos(p)) << p.x << "," << p.y;

    ORectEx other(Vector2{13, 19}, Vector2{4, 2});
    // The other spans 11 to 15 by 18 to 20 and ex spans 9 to 13 by 18 to 20, so the two left
    // corners lie inside, on the edges.
    EXPECT_EQ(ex.ContainsRect(other), 2);
    EXPECT_TRUE(ex.OverlapRect(other));
    other.PositionOff = {0.01f, 0};
    // The left edge is 15.01 - 2 = 13.01, just past the right edge of ex at 13.
    EXPECT_FALSE(ex.OverlapRect(ORectEx(Vector2{15.01f, 19}, Vector2{4, 2})));

    auto cells = ex.SplitRect(2, 1);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_THAT(cells[0].Position, IsVec(10, 19));
    EXPECT_THAT(cells[1].Position, IsVec(12, 19));
    // The offset is already part of each cell's Position, so a cell that carried it too would be
    // shifted twice.
    EXPECT_THAT(cells[1].PositionOff, IsVec(0, 0));
}

TEST(ORectTest, RandomPointsStayInsideAndFollowTheSeed) {
    ORect r(Vector2{0, 0}, Vector2{4, 2});
    ORectEx ex(Vector2{0, 0}, Vector2{4, 2});
    ex.PositionOff = {100, 100};
    // The generator is shared, so both rectangles draw from one sequence, and seeding it again
    // must replay that sequence.
    Tarvex::SharedRandom::Seed(7);
    std::vector<Vector2> first;
    for (int i = 0; i < 200; ++i) {
        Vector2 p = r.GetRandomPosInRect();
        EXPECT_TRUE(r.ContainsPos(p)) << p.x << "," << p.y;
        EXPECT_TRUE(ex.ContainsPos(ex.GetRandomPosInRect()));
        first.push_back(p);
    }
    Tarvex::SharedRandom::Seed(7);
    for (int i = 0; i < 200; ++i) {
        Vector2 p = r.GetRandomPosInRect();
        EXPECT_EQ(p, first[static_cast<std::size_t>(i)]);
        // The result is unused, but the draw is needed. The first loop took a point from ex after
        // each one from r, and leaving it out would shift every later point of r.
        ex.GetRandomPosInRect();
    }
    // The bounds may be equal or reversed, which is why the checks order them with min and max.
    for (auto [lo, hi] : std::vector<std::pair<float, float>>{{1, 1}, {3, -3}, {0, 1e-6f}}) {
        float v = Tarvex::SharedRandom::Range(lo, hi);
        EXPECT_GE(v, std::min(lo, hi));
        EXPECT_LE(v, std::max(lo, hi));
    }
}

TEST(ORectTest, ToStringShowsTheThreeVectorsWithTwoDecimals) {
    EXPECT_EQ(ORect(Vector2{1, 2}, Vector2{3, 4}).ToString(),
              "[Position=(1.00, 2.00), Size=(3.00, 4.00), Pivot=(0.50, 0.50)]");
    // 0.125 is exact in binary and so a true tie at two decimals. The expected 0.13 fixes the
    // rounding as away from zero; rounding to even would give 0.12.
    EXPECT_EQ(ORect(Vector2{-1.5f, 0.125f}, Vector2{0, 10}, Vector2{0, 1}).ToString(),
              "[Position=(-1.50, 0.13), Size=(0.00, 10.00), Pivot=(0.00, 1.00)]");
    // Only the decimal marks follow the culture. The comma and space between the numbers stay as
    // they are.
    Tarvex::ScopedCulture german(Tarvex::Culture::CommaDecimal());
    EXPECT_EQ(ORect(Vector2{1, 2}, Vector2{3, 4}).ToString(),
              "[Position=(1,00, 2,00), Size=(3,00, 4,00), Pivot=(0,50, 0,50)]");
}

}  // namespace
