// UI vertex quads cut at x positions (colour rounding, uv interpolation, default channels of
// the pieces) and the 3D vector helpers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/OUIVertexRect.h"
#include "foundation/OVector3.h"

namespace {

using Engine::Color32;
using Engine::UIVertex;
using Engine::Vector3;
using Engine::Vector4;
using Tarvex::Collections::OUIVertexRect;
using Tarvex::Collections::OVector3;

UIVertex Vertex(float x, float y, Color32 color, Vector4 uv) {
    UIVertex v;
    v.position = {x, y, 0.5f};
    v.color = color;
    v.uv0 = uv;
    // Channels that the pieces do not keep.
    v.normal = {1, 1, 1};
    v.tangent = {0, 1, 0, 1};
    v.uv0.z = 7;
    v.uv1 = {1, 2, 3, 4};
    v.uv2 = {5, 6, 7, 8};
    v.uv3 = {9, 9, 9, 9};
    return v;
}

// A quad from x 0 to 10: black on the left, white on the right; uv0 from (0, 0) to (1, 1).
OUIVertexRect Quad() {
    return OUIVertexRect::Create(Vertex(0, 0, {0, 0, 0, 255}, {0, 0, 0, 0}), Vertex(0, 4, {0, 0, 0, 255}, {0, 1, 0, 0}),
                                 Vertex(10, 4, {255, 255, 255, 255}, {1, 1, 0, 0}),
                                 Vertex(10, 0, {255, 255, 255, 255}, {1, 0, 0, 0}));
}

std::vector<std::pair<float, float>> Spans(const Tarvex::List<OUIVertexRect>& quads) {
    std::vector<std::pair<float, float>> spans;
    for (const auto& q : quads) spans.emplace_back(q._p1.position.x, q._p2.position.x);
    return spans;
}

TEST(OUIVertexRectTest, CreateHoldsTheCornersAsTwoTriangles) {
    UIVertex c0 = Vertex(0, 0, {}, {}), c1 = Vertex(0, 1, {}, {}), c2 = Vertex(1, 1, {}, {}), c3 = Vertex(1, 0, {}, {});
    OUIVertexRect q = OUIVertexRect::Create(c0, c1, c2, c3);
    EXPECT_EQ(q, OUIVertexRect(c0, c1, c2, c2, c3, c0));
}

TEST(OUIVertexRectTest, ACutInterpolatesColourAndUvRoundingHalvesToEven) {
    auto pieces = Quad().CutX(std::vector<float>{5});
    ASSERT_EQ(pieces.size(), 1u);
    const OUIVertexRect& left = pieces[0];
    const UIVertex& upperCut = left._p2;
    EXPECT_EQ(upperCut.position, Vector3(5, 4, 0.5f));
    EXPECT_EQ(upperCut.color, (Color32{128, 128, 128, 255}));  // 127.5 rounds to the even 128
    EXPECT_EQ(upperCut.uv0, Vector4(0.5f, 1, 0, 0));
    const UIVertex& lowerCut = left._p4;
    EXPECT_EQ(lowerCut.position, Vector3(5, 0, 0.5f));
    EXPECT_EQ(lowerCut.uv0, Vector4(0.5f, 0, 0, 0));
    EXPECT_EQ(left._p0.position, Vector3(0, 0, 0.5f));
    EXPECT_EQ(left._p1.uv0, Vector4(0, 1, 0, 0));

    // Channels round to the nearest value: 255 * 0.3 = 76.5 goes to 76, 255 * 0.7 = 178.5 to 178.
    auto other = OUIVertexRect::Create(Vertex(0, 0, {}, {}), Vertex(0, 1, {0, 0, 0, 0}, {}),
                                       Vertex(10, 1, {255, 10, 0, 200}, {}), Vertex(10, 0, {}, {}))
                     .CutX(std::vector<float>{3});
    EXPECT_EQ(other[0]._p2.color, (Color32{76, 3, 0, 60}));
}

TEST(OUIVertexRectTest, EveryPieceVertexStartsFromTheDefaultVertex) {
    auto pieces = Quad().CutX(std::vector<float>{2, 5});
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& q : pieces.Items())
        for (const UIVertex* v : {&q._p0, &q._p1, &q._p2, &q._p3, &q._p4, &q._p5}) {
            EXPECT_EQ(v->normal, Vector3(0, 0, -1));
            EXPECT_EQ(v->tangent, Vector4(1, 0, 0, -1));
            EXPECT_EQ(v->uv0.z, 0);
            EXPECT_EQ(v->uv0.w, 0);
            EXPECT_EQ(v->uv1, Vector4());
            EXPECT_EQ(v->uv2, Vector4());
            EXPECT_EQ(v->uv3, Vector4());
        }
}

TEST(OUIVertexRectTest, CutXGivesThePieceLeftOfEachCutAndSkipsPositionsOutsideTheSpan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> xPos;
        std::vector<std::pair<float, float>> spans;
    };
    const std::vector<Case> cases = {
        {{2, 5, 8}, {{0, 2}, {2, 5}, {5, 8}}},  // the part from 8 to 10 is not returned
        {{0, 10, -3, 12}, {}},
        {{nan, 5}, {{0, 5}}},
        {{5, 5}, {{0, 5}, {5, 5}}},  // a repeated position gives a quad of zero width
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Spans(Quad().CutX(c.xPos)), c.spans);
}

TEST(OUIVertexRectTest, CutXAutoSortCutsASortedCopy) {
    const std::vector<float> xPos = {8, 2, 5};
    OUIVertexRect quad = Quad();
    auto sorted = quad.CutXAutoSort(xPos);
    EXPECT_EQ(sorted.Items(), quad.CutX(std::vector<float>{2, 5, 8}).Items());
    EXPECT_THAT(xPos, testing::ElementsAre(8, 2, 5));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Spans(quad.CutXAutoSort(std::vector<float>{7, nan, 3})),
              (std::vector<std::pair<float, float>>{{0, 3}, {3, 7}}));
    EXPECT_EQ(quad, Quad());  // the quad itself is not changed
}

TEST(OVector3Test, AngleDotCrossAndReflect) {
    struct AngleCase {
        Vector3 a, b;
        float degrees;
    };
    const std::vector<AngleCase> angles = {
        // clang-format off
        {{1, 0, 0}, {0, 1, 0}, 90}, {{1, 2, 3}, {1, 2, 3}, 0}, {{1, 2, 3}, {-1, -2, -3}, 180},
        {{0, 0, 0}, {1, 0, 0}, 0},  {{1, 0, 0}, {1, 1, 0}, 45},
    };
    // clang-format on
    for (const auto& c : angles) EXPECT_NEAR(OVector3::Angle(c.a, c.b), c.degrees, 1e-4) << c.degrees;

    EXPECT_EQ(OVector3::Dot({1, 2, 3}, {4, -5, 6}), 12);
    EXPECT_EQ(OVector3::Cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_EQ(OVector3::Cross({1, 2, 3}, {4, 5, 6}), Vector3(-3, 6, -3));
    EXPECT_EQ(OVector3::Reflect({1, -1, 0}, {0, 1, 0}), Vector3(1, 1, 0));
    EXPECT_EQ(OVector3::Reflect({1, -1, 0}, {0, 2, 0}), Vector3(1, 7, 0));  // the normal is not normalised
}

}  // namespace
