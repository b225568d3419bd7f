// Movies as the software renderer draws them: the frame transforms and alpha by their pixels.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "PixelTestSupport.h"
#include "SvgaPlayerFixture.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Mask.h"
#include "uieffects/GraphicMaterialOverride.h"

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

// Every pixel of a picture: opaque red inside the box (columns x0..x1 - 1, rows y0..y1 - 1 from
// the top), at most the player's all but transparent image elsewhere.
testing::AssertionResult RedOnlyIn(const Engine::Image& image, int x0, int y0, int x1, int y1) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto* q =
                &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool ok = inside ? q[0] == 255 && q[1] == 0 && q[2] == 0 && q[3] == 255 : q[3] <= 1;
            if (!ok)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << int(q[0]) << ","
                                                   << int(q[1]) << "," << int(q[2]) << "," << int(q[3]) << ")";
        }
    return testing::AssertionSuccess();
}

// A red 10 x 10 sprite on a 100 x 100 stage, one frame per transform.
Svga::MovieEntity RedSpriteMovie(const std::vector<TestSupport::Affine>& frames) {
    auto movie = TestSupport::MakeMovie(100, 100, 25, static_cast<int>(frames.size()));
    TestSupport::AddImage(movie, "red", TestSupport::SolidImage(10, 10, {255, 0, 0, 255}));
    auto* sprite = TestSupport::AddSprite(movie, "red");
    for (const auto& t : frames) TestSupport::AddFrame(sprite, 1, t);
    return movie;
}

}  // namespace

// A canvas of 100 x 100 and a stage of the same size on it, so that the stage's top-left corner
// is the picture's; the sprite is a red 10 x 10 picture starting there.
TEST_F(PlayerTest, FrameTransformsAndAlphaShowInThePixels) {
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({100, 100});
    const PixelCase cases[] = {
        // clang-format off
        {"identity", {}, 1, {{0, 0}, {9, 9}, {5, 5}}, {{10, 5}, {5, 10}, {15, 15}}},
        {"a = d = 2: twice the size, the corner in place", {2, 0, 0, 2, 0, 0}, 1, {{0, 0}, {15, 15}, {19, 19}}, {{20, 5}, {5, 20}}},
        {"ty = 10: ten rows lower", {1, 0, 0, 1, 0, 10}, 1, {{5, 10}, {5, 19}}, {{5, 5}, {5, 21}}},
        {"b = 1: lower rows lean left", {1, 1, 0, 1, 0, 0}, 1, {{5, 1}, {0, 8}}, {{5, 8}, {9, 8}}},
        {"c = 1: right columns rise", {1, 0, 1, 1, 0, 0}, 1, {{8, 0}, {1, 5}}, {{8, 5}, {8, 9}}},
        {"tx = 30: thirty columns right", {1, 0, 0, 1, 30, 0}, 1, {{30, 0}, {39, 9}}, {{5, 5}, {41, 5}}},
    };
    // clang-format on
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

// ---- The matrix reaches what is drawn ----

struct ChainCase {
    const char* name;
    int masks;      // masks between the canvas and the player, each over the whole stage
    bool override;  // a material override on the sprite's image
};

const ChainCase kChains[] = {
    {"Plain", 0, false},
    {"UnderOneMask", 1, false},
    {"UnderTwoMasks", 2, false},
    {"WithAnOverride", 0, true},
    {"UnderAMaskWithAnOverride", 1, true},
};

class MatrixThroughTheChain : public PlayerTest, public testing::WithParamInterface<ChainCase> {};

TEST_P(MatrixThroughTheChain, EachFrameMovesTheDrawnSprite) {
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({100, 100});
    TestSupport::PictureOnFailure picture(canvas);
    Engine::Transform* parent = canvasObject->transform();
    for (int i = 0; i < GetParam().masks; ++i) {
        auto frame = Engine::GameObject::Create<Engine::RectTransform>("Mask" + std::to_string(i + 1));
        frame->transform()->SetParent(parent, false);
        static_cast<Engine::RectTransform*>(frame->transform())->SetSize({100, 100});
        frame->AddComponent<Engine::UI::Image>();
        frame->AddComponent<Engine::UI::Mask>()->SetShowMaskGraphic(false);
        parent = frame->transform();
    }
    playerObject->transform()->SetParent(parent, false);
    Load(RedSpriteMovie({{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 10, 0}, {1, 0, 0, 1, 20, 0}}));
    if (GetParam().override) ImageOf(0)->gameObject()->AddComponent<UIEffects::GraphicMaterialOverride>();
    Engine::SoftwareRenderer renderer;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        player->subSprites()[0]->DrawFrame(k);
        // After the first picture: a rebuild only where the image draws with a copy.
        if (k > 0) {
            EXPECT_EQ(ImageOf(0)->isMaterialDirty(), GetParam().masks > 0 || GetParam().override);
        }
        const Engine::Image image = renderer.Render(*canvas);
        EXPECT_EQ(ImageOf(0)->materialForRendering()->GetInt("_Stencil"), GetParam().masks);
        EXPECT_TRUE(RedOnlyIn(image, 10 * k, 0, 10 * k + 10, 10));
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, MatrixThroughTheChain, testing::ValuesIn(kChains),
                         [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// A canvas nested in the picture's canvas, moved off its centre (and scaled): the frame matrix
// acts in the nested canvas's space, about the image's corner there, whatever canvas draws it.
TEST_F(PlayerTest, UnderANestedCanvasTheFrameActsAboutTheImageCornerInThatCanvas) {
    struct NestedCase {
        const char* name;
        float scale;  // of the nested canvas
        TestSupport::Affine t;
        int x0, y0, x1, y1;  // the red pixels
    };
    // The nested canvas is centred 10 units right of the picture's centre; the stage fills it,
    // so at scale 1 its top-left corner is column 10, row 0, and at scale 0.5 column 35, row 25.
    const NestedCase cases[] = {
        {"identity", 1, {}, 10, 0, 20, 10},
        {"a = d = 2: the corner stays", 1, {2, 0, 0, 2, 0, 0}, 10, 0, 30, 20},
        {"tx = 5, ty = 5: five right and down", 1, {1, 0, 0, 1, 5, 5}, 15, 5, 25, 15},
        {"half scale, a = d = 2", 0.5f, {2, 0, 0, 2, 0, 0}, 35, 25, 45, 35},
        {"half scale, tx = 10: five pixels right", 0.5f, {1, 0, 0, 1, 10, 0}, 40, 25, 45, 30},
    };
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({100, 100});
    auto nestedObject = Engine::GameObject::Create<Engine::RectTransform>("Nested");
    nestedObject->transform()->SetParent(canvasObject->transform(), false);
    auto nested = nestedObject->AddComponent<Engine::Canvas>();
    nested->rectTransform()->SetSize({100, 100});
    nested->rectTransform()->SetAnchoredPosition({10, 0});
    playerObject->transform()->SetParent(nestedObject->transform(), false);
    Engine::SoftwareRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PictureOnFailure picture(canvas);
        nestedObject->transform()->SetLocalScale({c.scale, c.scale, 1});
        Load(RedSpriteMovie({c.t}));
        player->subSprites()[0]->DrawFrame(0);
        EXPECT_TRUE(RedOnlyIn(renderer.Render(*canvas), c.x0, c.y0, c.x1, c.y1));
    }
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
