// Movies as the software renderer draws them: the frame transforms and alpha by their pixels.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "PixelTestSupport.h"
#include "SvgaPlayerFixture.h"
#include "engine/render/SoftwareRenderer.h"

using namespace SvgaTests;

namespace {

struct Pixel {
    int x, y;  // column, and row from the top
};

struct PixelCase {
    const char* name;
    TestSupport::Affine t;
    float alpha;
    std::vector<Pixel> red;    // covered by the 10 x 10 red picture
    std::vector<Pixel> clear;  // not covered
};

}  // namespace

// A canvas of 100 x 100 and a stage of the same size on it, so that the stage's top-left corner
// is the picture's; the sprite is a red 10 x 10 picture starting there.
TEST_F(PlayerTest, FrameTransformsAndAlphaShowInThePixels) {
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({100, 100});
    const PixelCase cases[] = {
        {"identity", {}, 1, {{0, 0}, {9, 9}, {5, 5}}, {{10, 5}, {5, 10}, {15, 15}}},
        {"a = d = 2: twice the size, the corner in place", {2, 0, 0, 2, 0, 0}, 1, {{0, 0}, {15, 15}, {19, 19}}, {{20, 5}, {5, 20}}},
        {"ty = 10: ten rows lower", {1, 0, 0, 1, 0, 10}, 1, {{5, 10}, {5, 19}}, {{5, 5}, {5, 21}}},
        {"b = 1: lower rows lean left", {1, 1, 0, 1, 0, 0}, 1, {{5, 1}, {0, 8}}, {{5, 8}, {9, 8}}},
        {"c = 1: right columns rise", {1, 0, 1, 1, 0, 0}, 1, {{8, 0}, {1, 5}}, {{8, 5}, {8, 9}}},
        {"tx = 30: thirty columns right", {1, 0, 0, 1, 30, 0}, 1, {{30, 0}, {39, 9}}, {{5, 5}, {41, 5}}},
    };
    Engine::SoftwareRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PictureOnFailure picture(canvas);
        auto movie = TestSupport::MakeMovie(100, 100, 25, 1);
        TestSupport::AddImage(movie, "red", TestSupport::SolidImage(10, 10, {255, 0, 0, 255}));
        TestSupport::AddFrame(TestSupport::AddSprite(movie, "red"), c.alpha, c.t);
        Load(movie);
        player->subSprites()[0]->DrawFrame(0);
        const Engine::Image image = renderer.Render(*canvas);
        ASSERT_EQ(image.width, 100);
        ASSERT_EQ(image.height, 100);
        auto at = [&image](Pixel p) {
            const auto* q = &image.rgba[(static_cast<size_t>(p.y) * 100 + static_cast<size_t>(p.x)) * 4];
            return Engine::Color32{q[0], q[1], q[2], q[3]};
        };
        for (const auto& p : c.red) EXPECT_EQ(at(p), (Engine::Color32{255, 0, 0, 255})) << p.x << "," << p.y;
        // Only the player's own all but transparent image (alpha 0.004) lies there.
        for (const auto& p : c.clear) EXPECT_LE(at(p).a, 1) << p.x << "," << p.y;
    }
}

TEST_F(PlayerTest, HalfAlphaDrawsTheSpriteHalfTransparent) {
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({100, 100});
    TestSupport::PictureOnFailure picture(canvas);
    auto movie = TestSupport::MakeMovie(100, 100, 25, 1);
    TestSupport::AddImage(movie, "red", TestSupport::SolidImage(10, 10, {255, 0, 0, 255}));
    TestSupport::AddFrame(TestSupport::AddSprite(movie, "red"), 0.5f, nullptr);
    Load(movie);
    player->Play(1);
    Engine::SoftwareRenderer renderer;
    const Engine::Image image = renderer.Render(*canvas, {0, 0, 1, 1});
    // Half red over opaque blue (and the player's own image, white at alpha 0.004, between).
    const auto* q = &image.rgba[(5 * 100 + 5) * 4];
    EXPECT_NEAR(q[0], 128, 1);
    EXPECT_NEAR(q[1], 0, 1);
    EXPECT_NEAR(q[2], 127, 1);
    EXPECT_EQ(q[3], 255);
    const auto* outside = &image.rgba[(50 * 100 + 50) * 4];
    EXPECT_NEAR(outside[0], 0, 1);
    EXPECT_NEAR(outside[2], 255, 1);
}

// Values a movie may hold that no integer or fixed-point number can: a huge scale covers the
// picture from the image's corner on with the texel at that corner, a huge move puts the image
// off the picture, and NaN or infinity draws nothing rather than what an undefined conversion
// gives. The stage's top-left corner sits on the canvas's origin, at the picture's centre, so
// that the float matrices keep the corner in place however large the scale.
TEST_F(PlayerTest, HugeAndNonFiniteValuesAreClampedBeforeTheyReachPixels) {
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({100, 100});
    auto* stage = static_cast<Engine::RectTransform*>(playerObject->transform());
    stage->SetPivot({0, 1});
    stage->SetAnchoredPosition({0, 0});
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    enum class Shows {
        Nothing,
        Corner,       // the corner texel, opaque, right and below the corner only
        FadedCorner,  // the corner texel's colour: a sheared quad fades over a texel at its edges
    };
    struct Case {
        const char* name;
        TestSupport::Affine t;
        float alpha;
        Shows shows;
    };
    const Case cases[] = {
        {"a = d = 1e9", {1e9f, 0, 0, 1e9f, 0, 0}, 1, Shows::Corner},
        {"a = d = 3e38", {3e38f, 0, 0, 3e38f, 0, 0}, 1, Shows::Nothing},
        {"a = d = 1e9, sheared a little", {1e9f, 1e3f, 0, 1e9f, 0, 0}, 1, Shows::FadedCorner},
        {"tx = 1e30", {1, 0, 0, 1, 1e30f, 0}, 1, Shows::Nothing},
        {"ty = -1e30", {1, 0, 0, 1, 0, -1e30f}, 1, Shows::Nothing},
        {"a = d = 1e-30", {1e-30f, 0, 0, 1e-30f, 0, 0}, 1, Shows::Nothing},
        {"sheared and tiny", {1e-30f, 1e-30f, 0, 1e-30f, 5, 5}, 1, Shows::Nothing},
        {"tx = NaN", {1, 0, 0, 1, nan, 0}, 1, Shows::Nothing},
        {"a = infinity", {inf, 0, 0, 1, 0, 0}, 1, Shows::Nothing},
        {"alpha NaN", {}, nan, Shows::Nothing},
    };
    // Red at the top-left texel, blue elsewhere.
    Engine::Image picture = TestSupport::SolidImage(4, 4, {0, 0, 255, 255});
    picture.rgba[0] = 255, picture.rgba[2] = 0;
    const Pixel inside[] = {{50, 50}, {75, 90}, {99, 99}, {99, 50}, {50, 99}};
    const Pixel outside[] = {{49, 49}, {10, 10}, {10, 80}, {80, 10}};
    Engine::SoftwareRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PictureOnFailure onFailure(canvas);
        auto movie = TestSupport::MakeMovie(100, 100, 25, 1);
        TestSupport::AddImage(movie, "p", picture);
        TestSupport::AddFrame(TestSupport::AddSprite(movie, "p"), c.alpha, c.t);
        Load(movie);
        player->subSprites()[0]->DrawFrame(0);
        const Engine::Image image = renderer.Render(*canvas);
        ASSERT_EQ(image.width, 100);
        auto at = [&image](Pixel p) {
            const auto* q = &image.rgba[(static_cast<size_t>(p.y) * 100 + static_cast<size_t>(p.x)) * 4];
            return Engine::Color32{q[0], q[1], q[2], q[3]};
        };
        for (const Pixel p : inside) {
            const Engine::Color32 got = at(p);
            switch (c.shows) {
                case Shows::Nothing: EXPECT_LE(got.a, 1) << p.x << "," << p.y; break;
                case Shows::Corner: EXPECT_EQ(got, (Engine::Color32{255, 0, 0, 255})) << p.x << "," << p.y; break;
                case Shows::FadedCorner:
                    EXPECT_GE(got.r, 250) << p.x << "," << p.y;
                    EXPECT_LE(got.b, 8) << p.x << "," << p.y;
                    EXPECT_GT(got.a, 8) << p.x << "," << p.y;
                    break;
            }
        }
        if (c.shows != Shows::FadedCorner) {
            for (const Pixel p : outside) EXPECT_LE(at(p).a, 1) << p.x << "," << p.y;
        }
    }
}
