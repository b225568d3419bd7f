// The material effects by their pixels: a colour override on a child tints the parent's image,
// and disabling it gives the image back its own colour on the next frame.

#include "EffectsTest.h"
#include "PixelTestSupport.h"

namespace {

using namespace Engine;
using namespace UIEffects;
using EffectsTests::EffectsTest;

// The pixels of a 20x20 picture: `inside` on the image's 10x10 at (5, 5), clear elsewhere.
testing::AssertionResult ImageIs(const Image& picture, Color32 inside) {
    // The size is checked first because the index below assumes rows of 20 pixels; a picture of
    // another size would be read at the wrong pixels or past its end.
    if (picture.width != 20 || picture.height != 20)
        return testing::AssertionFailure() << "the picture is " << picture.width << "x" << picture.height;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The upper bounds are exclusive: ten pixels from 5 are 5 to 14, so column 15 and row
            // 15 must already be clear.
            const bool in = x >= 5 && x < 15 && y >= 5 && y < 15;
            const Color32 want = in ? inside : Color32{0, 0, 0, 0};
            // Each pixel takes four bytes, row by row: pixel (5, 5) starts at (5 * 20 + 5) * 4 =
            // 420.
            const auto* p = &picture.rgba[(static_cast<size_t>(y) * 20 + static_cast<size_t>(x)) * 4];
            const Color32 got{p[0], p[1], p[2], p[3]};
            if (got != want)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << int(got.r) << ","
                                                   << int(got.g) << "," << int(got.b) << "," << int(got.a) << ")";
        }
    return testing::AssertionSuccess();
}

class EffectsRenderTest : public EffectsTest {
protected:
    SoftwareRenderer renderer;
};

TEST_F(EffectsRenderTest, AColourOverrideOnAChildTintsTheParentsImageUntilItIsDisabled) {
    canvas = MakeCanvas({20, 20});
    TestSupport::PictureOnFailure picture(canvas);
    glow = Material::Create(UIShaders::Default(), "Glow");
    image = MakeImage(canvas->transform(), "Graphic", {5, 5});
    image->SetMaterial(glow);
    image->gameObject()->AddComponent<GraphicMaterialOverride>();
    StepFrame(0.02);
    // White without a tint is the baseline, so the blue seen later can only come from the child.
    ASSERT_TRUE(ImageIs(renderer.Render(*canvas), {255, 255, 255, 255}));

    auto tint = AddProperty<GraphicPropertyOverrideColor>(image->transform(), "_Color");
    tint->SetPropertyValue({0, 0, 1, 1});
    StepFrame(0.02);
    EXPECT_TRUE(ImageIs(renderer.Render(*canvas), {0, 0, 255, 255}));

    tint->SetEnabled(false);
    StepFrame(0.02);
    EXPECT_TRUE(ImageIs(renderer.Render(*canvas), {255, 255, 255, 255}));
    EXPECT_EQ(glow->GetColor("_Color"), Color::White()) << "the shared material is never written";
}

TEST_F(EffectsRenderTest, AColourOnAShaderThatDeclaresNoneLeavesTheImageWhenItsComponentGoes) {
    canvas = MakeCanvas({20, 20});
    TestSupport::PictureOnFailure picture(canvas);
    // The shader declares no properties, so the material has no _Color of its own to fall back on
    // once the override is gone.
    glow = Material::Create(Shader::Create("Test/Bare"), "Glow");
    image = MakeImage(canvas->transform(), "Graphic", {5, 5});
    image->SetMaterial(glow);
    image->gameObject()->AddComponent<GraphicMaterialOverride>();
    auto tint = AddProperty<GraphicPropertyOverrideColor>(image->transform(), "_Color");
    tint->SetPropertyValue({0, 0, 1, 1});
    StepFrame(0.02);
    ASSERT_TRUE(ImageIs(renderer.Render(*canvas), {0, 0, 255, 255}));

    // Nothing writes _Color after this, so a blue left in the rendered material would still show
    // in the next picture.
    DestroyImmediate(tint->gameObject());
    StepFrame(0.02);

    EXPECT_TRUE(ImageIs(renderer.Render(*canvas), {255, 255, 255, 255}));
}

}  // namespace
