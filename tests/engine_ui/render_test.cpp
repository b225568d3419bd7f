// The software renderer, by its pixels: quads landing on exactly their pixels, blending,
// sprites, the "Svga/Matrix" shader, hierarchy order and masks.

#include <array>
#include <optional>
#include <sstream>
#include <string>

#include "PixelTestSupport.h"
#include "TestSupport.h"
#include "UiTest.h"

namespace {

using namespace Engine;
using UiTests::UiTest;

// Also what a picture holds where nothing is drawn, if Render is given no background colour.
constexpr Color32 kClear{0, 0, 0, 0};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kWhite{255, 255, 255, 255};

// Columns x0..x1 - 1 and rows y0..y1 - 1 from the top.
struct PixelBox {
    // The right and bottom edges are exclusive. Canvas y runs up while rows run down, so in a
    // canvas of height h the span y0 to y1 covers the rows h - y1 to h - y0 - 1: in a height of
    // 20, y 5 to 15 is rows 5 to 14.
    int x0, y0, x1, y1;
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Rows are stored from the top, four bytes per pixel. The position is not checked, so x and y must
// lie inside the picture. The casts come before the multiplication so that it is done in size_t.
Color32 At(const Image& image, int x, int y) {
    const auto* p =
        &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::string Text(Color32 c) {
    std::ostringstream out;
    // The casts make the channels print as numbers and not as characters.
    out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
    return out.str();
}

// Compares each channel on its own, alpha included. Testing the difference both ways stands in for
// an absolute value; a tolerance of 0 asks for equality.
bool Near(Color32 a, Color32 b, int tolerance) {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// Every pixel: the colour of the first box that holds it, else `elsewhere`. Reports the first
// pixel that differs and how many do.
testing::AssertionResult PixelsAre(const Image& image, std::initializer_list<std::pair<PixelBox, Color32>> boxes,
                                   Color32 elsewhere, int tolerance = 0) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Color32 want = elsewhere;
            // The first match wins, so where boxes overlap, the one drawn on top has to be listed
            // first.
            for (const auto& [box, colour] : boxes)
                if (box.Contains(x, y)) {
                    want = colour;
                    break;
                }
            const Color32 got = At(image, x, y);
            if (Near(got, want, tolerance)) continue;
            // Describes only the first mismatch but counts them all, so a failure stays short and
            // still shows how much of the picture is off.
            if (wrong++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Text(got) + ", not " +
                        Text(want);
        }
    if (wrong == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " pixels differ; the first: " << first;
}

Ref<Texture2D> Filled(int width, int height, Color32 colour) {
    auto texture = Texture2D::Create(width, height, "Filled");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) texture->SetPixel(x, y, colour);
    return texture;
}

// The sprite covers the whole texture with the pivot at its middle, in texels. FullRect asks for a
// plain quad instead of an outline that follows the opaque parts.
Ref<Sprite> WholeSprite(const Ref<Texture2D>& texture) {
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    return Sprite::Create(texture, {0, 0, w, h}, {w / 2, h / 2}, 100, 0, SpriteMeshType::FullRect);
}

class RenderTest : public UiTest {
protected:
    // Most tests render straight after the setup without stepping a frame, so Render has to bring
    // layout and materials up to date by itself.
    SoftwareRenderer renderer;
};

// ---- Quads on exactly their pixels ----

enum class RedSquare { ColourQuad, Sprite, HalfSizeChildOfAParentAtScaleTwo, CanvasMovedInTheWorld };

// Four ways to get the same picture, which lets one expectation serve them all.
struct ExactCase {
    const char* name;
    RedSquare how;
};

const ExactCase kExact[] = {{"ColourQuad", RedSquare::ColourQuad},
                            {"Sprite", RedSquare::Sprite},
                            {"HalfSizeChildOfAParentAtScaleTwo", RedSquare::HalfSizeChildOfAParentAtScaleTwo},
                            {"CanvasMovedInTheWorld", RedSquare::CanvasMovedInTheWorld}};

class ExactPixels : public RenderTest, public testing::WithParamInterface<ExactCase> {};

TEST_P(ExactPixels, ARedTenByTenImageLandsOnExactlyItsPixels) {
    auto canvas = MakeCanvas({30, 20});
    TestSupport::PictureOnFailure picture(canvas);
    Transform* parent = canvas->transform();
    Vector2 position{5, 5}, size{10, 10};
    switch (GetParam().how) {
        case RedSquare::HalfSizeChildOfAParentAtScaleTwo: {
            auto holder = MakeChild<UI::Image>(parent, "Holder", {5, 5}, {4, 4});
            // Disabled so that the holder itself draws nothing; its transform still scales the
            // child.
            holder->SetEnabled(false);
            holder->transform()->SetLocalScale({2, 2, 1});
            parent = holder->transform();
            position = {0, 0};
            // Scale 2 turns 5 x 5 into 10 x 10. The pivots lie at the lower left corners, so the
            // square still starts at canvas (5, 5).
            size = {5, 5};
            break;
        }
        // The picture is taken in canvas space, so the canvas's place in the world must not shift
        // a pixel.
        case RedSquare::CanvasMovedInTheWorld: canvas->transform()->SetLocalPosition({300, -200, 0}); break;
        default: break;
    }
    auto image = MakeChild<UI::Image>(parent, "Red", position, size);
    if (GetParam().how == RedSquare::Sprite)
        image->SetSprite(WholeSprite(Filled(4, 4, kRed)));
    else
        image->SetColor({1, 0, 0, 1});

    const Image pixels = renderer.Render(*canvas);

    ASSERT_EQ(pixels.width, 30);
    ASSERT_EQ(pixels.height, 20);
    // With tolerance 0 and a clear rest, a quad that is one pixel too wide or half a pixel off
    // fails.
    EXPECT_TRUE(PixelsAre(pixels, {{{5, 5, 15, 15}, kRed}}, kClear));
}

INSTANTIATE_TEST_SUITE_P(Ways, ExactPixels, testing::ValuesIn(kExact),
                         [](const testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// ---- Blending ----

struct BlendCase {
    const char* name;
    std::optional<Color32> sprite;  // a sprite of this colour, else none
    Color colour;
    // If left out, the image keeps the canvas's default material.
    std::optional<Color> materialColour;
    Color32 expected;
};

// Each result is source times alpha plus white times the rest. Half red leaves red at 255 and
// takes green and blue to 255 * 0.5 = 127.5. In the last case the two colours are multiplied
// first: (1, 1, 1, 0.5) times (0, 1, 0, 1) is green at half alpha, hence (127, 255, 127).
const BlendCase kBlends[] = {
    {"HalfRedQuadOverWhite", {}, {1, 0, 0, 0.5f}, {}, {255, 127, 127, 255}},
    {"HalfTransparentSpriteOverWhite", Color32{255, 0, 0, 128}, {1, 1, 1, 1}, {}, {255, 127, 127, 255}},
    {"WhiteSpriteTintedHalfBlue", Color32{255, 255, 255, 255}, {0, 0, 1, 0.5f}, {}, {127, 127, 255, 255}},
    {"MaterialColourTimesGraphicColour", {}, {1, 1, 1, 0.5f}, Color{0, 1, 0, 1}, {127, 255, 127, 255}},
};

class Blending : public RenderTest, public testing::WithParamInterface<BlendCase> {};

TEST_P(Blending, BlendsSourceOverTheBackground) {
    const BlendCase& c = GetParam();
    auto canvas = MakeCanvas({6, 6});
    TestSupport::PictureOnFailure picture(canvas, Color::White());
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {1, 1}, {4, 4});
    if (c.sprite) image->SetSprite(WholeSprite(Filled(2, 2, *c.sprite)));
    image->SetColor(c.colour);
    if (c.materialColour) {
        auto material = Material::Create(UIShaders::Default(), "Tinted");
        material->SetColor("_Color", *c.materialColour);
        image->SetMaterial(material);
    }

    const Image pixels = renderer.Render(*canvas, Color::White());

    // The tolerance of 1 takes up the rounding of values such as 127.5. The one-pixel border
    // around the image must stay white.
    EXPECT_TRUE(PixelsAre(pixels, {{{1, 1, 5, 5}, c.expected}}, kWhite, 1));
}

INSTANTIATE_TEST_SUITE_P(Blends, Blending, testing::ValuesIn(kBlends),
                         [](const testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

// ---- Sprites ----

TEST_F(RenderTest, TransparentCornersOfASpriteLeaveTheBackground) {
    auto texture = Filled(4, 4, kGreen);
    for (auto [x, y] : std::array<std::pair<int, int>, 4>{{{0, 0}, {3, 0}, {0, 3}, {3, 3}}})
        texture->SetPixel(x, y, {0, 0, 0, 0});
    auto canvas = MakeCanvas({8, 8});
    TestSupport::PictureOnFailure picture(canvas, Color::White());
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {2, 2}, {4, 4});
    image->SetSprite(WholeSprite(texture));

    // At 4 x 4 texels on 4 x 4 pixels each corner texel is exactly one pixel. The corner boxes
    // come first in the list below because the green box holds them too.
    const Image pixels = renderer.Render(*canvas, Color::White());

    // clang-format off
    EXPECT_TRUE(PixelsAre(pixels,
                          {{{2, 2, 3, 3}, kWhite}, {{5, 2, 6, 3}, kWhite}, {{2, 5, 3, 6}, kWhite}, {{5, 5, 6, 6}, kWhite},
                           {{2, 2, 6, 6}, kGreen}},
                          kWhite));
    // clang-format on
}

struct AtlasCase {
    const char* name;
    // Measured up from the bottom, while SetPixel counts rows from the top: y 2 to 4 here means
    // the texture rows 0 and 1.
    Rect spriteRect;  // in texels from the texture's lower left corner
    Color32 expected;
};

// A 4 x 4 texture of four quadrants: red top left, green top right, blue bottom left, white
// bottom right (texture rows from the top).
const AtlasCase kAtlas[] = {{"TopLeftQuadrant", {0, 2, 2, 2}, kRed},
                            {"TopRightQuadrant", {2, 2, 2, 2}, kGreen},
                            {"BottomLeftQuadrant", {0, 0, 2, 2}, kBlue},
                            {"BottomRightQuadrant", {2, 0, 2, 2}, kWhite}};

class SpriteOfAnAtlas : public RenderTest, public testing::WithParamInterface<AtlasCase> {};

// Two texels are stretched over eight pixels, so smoothing across the sprite's edge would mix in
// the neighbouring quadrants. The exact colour is expected up to the last pixel.
TEST_P(SpriteOfAnAtlas, ShowsOnlyItsRectangleEvenWhenEnlarged) {
    auto texture = Texture2D::Create(4, 4, "Atlas");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texture->SetPixel(x, y, y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite));
    auto canvas = MakeCanvas({10, 10});
    TestSupport::PictureOnFailure picture(canvas);
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {1, 1}, {8, 8});
    image->SetSprite(Sprite::Create(texture, GetParam().spriteRect, {1, 1}, 100, 0, SpriteMeshType::FullRect));

    EXPECT_TRUE(PixelsAre(renderer.Render(*canvas), {{{1, 1, 9, 9}, GetParam().expected}}, kClear));
}

INSTANTIATE_TEST_SUITE_P(Quadrants, SpriteOfAnAtlas, testing::ValuesIn(kAtlas),
                         [](const testing::TestParamInfo<AtlasCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, AChangedTextureIsDrawnAsItIsNow) {
    auto texture = Filled(2, 2, kRed);
    auto canvas = MakeCanvas({2, 2});
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {2, 2});
    image->SetSprite(WholeSprite(texture));
    // With no boxes, every pixel has to have the colour given for elsewhere.
    EXPECT_TRUE(PixelsAre(renderer.Render(*canvas), {}, kRed));

    // Changed after a render, so a copy of the texels kept from the first picture would show up as
    // red here.
    texture->SetPixel(0, 0, kBlue);

    // Texture row 0 is the top row, so texel (0, 0) is the upper left pixel.
    EXPECT_TRUE(PixelsAre(renderer.Render(*canvas), {{{0, 0, 1, 1}, kBlue}}, kRed));
}

TEST_F(RenderTest, ParentsComeBeforeChildrenAndLaterSiblingsOverEarlier) {
    auto canvas = MakeCanvas({12, 4});
    TestSupport::PictureOnFailure picture(canvas);
    auto first = MakeChild<UI::Image>(canvas->transform(), "First", {0, 0}, {6, 4});
    first->SetColor({1, 0, 0, 1});
    // Overlaps the first image in columns 4 and 5, which must come out green because the later
    // sibling is drawn on top.
    auto second = MakeChild<UI::Image>(canvas->transform(), "Second", {4, 0}, {6, 4});
    second->SetColor({0, 1, 0, 1});
    // Lies over its parent in columns 1 and 2. It is made after "Second", but its place in the
    // hierarchy decides, not the order of creation.
    auto child = MakeChild<UI::Image>(first->transform(), "ChildOfFirst", {1, 0}, {2, 4});
    child->SetColor({0, 0, 1, 1});

    EXPECT_TRUE(PixelsAre(renderer.Render(*canvas),
                          {{{1, 0, 3, 4}, kBlue}, {{0, 0, 4, 4}, kRed}, {{4, 0, 10, 4}, kGreen}}, kClear));
}

// ---- "Svga/Matrix" ----

// The matrix a frame transform (a, b, c, d, tx, ty) gives about the canvas point (px, py):
// rows (a, b, 0, tx + px - a px - b py), (c, d, 0, py - ty - c px - d py), (0, 0, 0, 0), (0, 0, 0, 1).
Matrix4x4 FrameMatrix(float a, float b, float c, float d, float tx, float ty, float px, float py) {
    Matrix4x4 m;
    // The added terms keep the point (px, py) in place when tx and ty are 0. With a = 2 and px = 5
    // the offset is 5 - 10 = -5, so x = 5 maps to 10 - 5 = 5, while the far edge 15 maps to 25.
    m.At(0, 0) = a, m.At(0, 1) = b, m.At(0, 2) = 0, m.At(0, 3) = tx + px - a * px - b * py;
    // ty is subtracted because it counts downwards while canvas y counts upwards: ty = 10 takes
    // the corner from y 35 to 25, which is from row 5 to row 15 of 40.
    m.At(1, 0) = c, m.At(1, 1) = d, m.At(1, 2) = 0, m.At(1, 3) = py - ty - c * px - d * py;
    m.At(2, 2) = 0;
    return m;
}

struct MatrixCase {
    const char* name;
    float a, b, c, d, tx, ty;
    // What can be seen of the quad. In the mirrored case x becomes 10 - x, so 5 to 15 turns into
    // -5 to 5, and the part left of the canvas is cut off.
    PixelBox expected;
};

// A 10 x 10 red sprite whose top left corner lies at canvas (5, 35), pixel (5, 5).
const MatrixCase kMatrices[] = {
    {"Identity", 1, 0, 0, 1, 0, 0, {5, 5, 15, 15}},
    {"ScaleTwoAboutTheTopLeftCorner", 2, 0, 0, 2, 0, 0, {5, 5, 25, 25}},
    {"TyMovesDown", 1, 0, 0, 1, 0, 10, {5, 15, 15, 25}},
    {"TxMovesRight", 1, 0, 0, 1, 8, 0, {13, 5, 23, 15}},
    {"MirroredAboutTheTopLeftCorner", -1, 0, 0, 1, 0, 0, {0, 5, 5, 15}},
};

class SvgaMatrix : public RenderTest, public testing::WithParamInterface<MatrixCase> {};

TEST_P(SvgaMatrix, MovesTheQuadByTheMatrixInCanvasSpace) {
    const MatrixCase& c = GetParam();
    auto canvas = MakeCanvas({40, 40});
    TestSupport::PictureOnFailure picture(canvas);
    auto image = MakeChild<UI::Image>(canvas->transform(), "Sprite", {5, 25}, {10, 10});
    image->SetSprite(WholeSprite(Filled(10, 10, kRed)));
    auto material = Material::Create(Shader::Find("Svga/Matrix"), "Svga");
    const Vector3 p = canvas->transform()->InverseTransformPoint(image->transform()->position());
    // Index 1 is the upper left corner. It is in world space but can serve as a canvas point,
    // because this canvas is neither moved nor scaled.
    const Vector3 topLeft = image->rectTransform()->GetWorldCorners()[1];
    material->SetMatrix("_Matrix32", FrameMatrix(c.a, c.b, c.c, c.d, c.tx, c.ty, topLeft.x, topLeft.y));
    image->SetMaterial(material);
    // The expected boxes hold only for this placement, so the test stops here if the fixture
    // places its children differently.
    ASSERT_EQ(p, (Vector3{5, 25, 0})) << "the pivot of the fixture lies at the lower left corner";

    EXPECT_TRUE(PixelsAre(renderer.Render(*canvas), {{c.expected, kRed}}, kClear));
}

INSTANTIATE_TEST_SUITE_P(Matrices, SvgaMatrix, testing::ValuesIn(kMatrices),
                         [](const testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ASvgaShearMovesEachRowByItsHeightBelowTheCorner) {
    auto canvas = MakeCanvas({40, 40});
    TestSupport::PictureOnFailure picture(canvas);
    auto image = MakeChild<UI::Image>(canvas->transform(), "Sprite", {15, 25}, {10, 10});
    image->SetSprite(WholeSprite(Filled(10, 10, kRed)));
    auto material = Material::Create(Shader::Find("Svga/Matrix"), "Svga");
    // The fixed point is the sprite's upper left corner: the image starts at (15, 25) and is 10
    // high, which gives (15, 35).
    material->SetMatrix("_Matrix32", FrameMatrix(1, 1, 0, 1, 0, 0, 15, 35));  // x grows by (y - 35)
    image->SetMaterial(material);

    const Image pixels = renderer.Render(*canvas);

    // Row 5 (canvas y 34.5) spans x 14.5 to 24.5; row 14 (canvas y 25.5) spans 5.5 to 15.5.
    EXPECT_EQ(At(pixels, 18, 5).a, 255);
    // The centre at 26.5 lies right of the span's end at 24.5. All the pixels checked keep clear
    // of the slanted edges, where rounding could decide.
    EXPECT_EQ(At(pixels, 26, 5).a, 0);
    EXPECT_EQ(At(pixels, 8, 14).a, 255);
    // An unsheared sprite would cover this pixel, since it spans columns 15 to 24; the shift of
    // 9.5 to the left has uncovered it.
    EXPECT_EQ(At(pixels, 18, 14).a, 0);
    EXPECT_EQ(At(pixels, 2, 14).a, 0);
}

// ---- Masks ----

struct MaskCase {
    // Names the case in the test's suffix.
    const char* name;
    bool showMaskGraphic;
    bool maskEnabled;
    bool nested;  // a second, hidden mask inside the first, at canvas (15, 15) to (25, 25)
    PixelBox red;
    // Where the mask's own graphic is expected; empty when it is hidden.
    std::optional<PixelBox> blue;
};

// The mask covers canvas (10, 10) to (20, 20): pixels 10..19, rows 20..29 of 40. The red child
// covers canvas (15, 15) to (35, 35).
const MaskCase kMasks[] = {
    {"ChildClippedToItsMask", false, true, false, {15, 20, 20, 25}, {}},
    {"ShownMaskGraphicUnderTheClippedChild", true, true, false, {15, 20, 20, 25}, PixelBox{10, 20, 20, 30}},
    {"NestedMasksClipToBoth", false, true, true, {15, 20, 20, 25}, {}},
    {"ADisabledMaskClipsNothing", true, false, false, {15, 5, 35, 25}, PixelBox{10, 20, 20, 30}},
};

class Masking : public RenderTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(Masking, ClipsTheGraphicsBelowTheMask) {
    // The clipped box is the overlap of mask and child: columns 10 to 19 with 15 to 34 gives 15 to
    // 19, and rows 20 to 29 with 5 to 24 gives 20 to 24. The second mask of the nested case covers
    // columns 15 to 24 and rows 15 to 24, so it does not narrow the overlap further.
    const MaskCase& c = GetParam();
    auto canvas = MakeCanvas({40, 40});
    TestSupport::PictureOnFailure picture(canvas);
    auto maskImage = MakeChild<UI::Image>(canvas->transform(), "Mask", {10, 10}, {10, 10});
    // Blue, so that the mask's own graphic can be told from the red child.
    maskImage->SetColor({0, 0, 1, 1});
    auto mask = maskImage->gameObject()->AddComponent<UI::Mask>();
    mask->SetShowMaskGraphic(c.showMaskGraphic);
    mask->SetEnabled(c.maskEnabled);
    Transform* parent = maskImage->transform();
    Vector2 at{5, 5};
    if (c.nested) {
        auto inner = MakeChild<UI::Image>(parent, "Inner", {5, 5}, {10, 10});
        // Hidden, so that no third colour has to be expected.
        inner->gameObject()->AddComponent<UI::Mask>()->SetShowMaskGraphic(false);
        parent = inner->transform();
        // The inner mask already starts at canvas (15, 15), so a zero offset puts the red child
        // where it is in the other cases.
        at = {0, 0};
    }
    auto red = MakeChild<UI::Image>(parent, "Red", at, {20, 20});
    red->SetColor({1, 0, 0, 1});

    const Image pixels = renderer.Render(*canvas);

    // Read after Render, because the chain has run by then. The sum fits the cases in the table,
    // none of which disables the outer mask of a nested pair.
    EXPECT_EQ(red->materialForRendering()->GetInt("_Stencil"), c.maskEnabled ? (c.nested ? 2 : 1) : 0);
    // Red is listed first because the child is drawn over the mask's graphic where the two
    // overlap.
    if (c.blue)
        EXPECT_TRUE(PixelsAre(pixels, {{c.red, kRed}, {*c.blue, kBlue}}, kClear));
    else
        EXPECT_TRUE(PixelsAre(pixels, {{c.red, kRed}}, kClear));
}

INSTANTIATE_TEST_SUITE_P(Masks, Masking, testing::ValuesIn(kMasks),
                         [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// The mask's own graphic decides whether it clips: each change to it re-runs the chain below,
// so the child draws whole while the mask has no enabled graphic and clipped while it has one.
TEST_F(RenderTest, AMaskClipsItsChildOnlyWhileItsOwnGraphicIsEnabled) {
    enum class Act { None, DisableGraphic, EnableGraphic, DestroyGraphic, AddGraphic };
    struct Step {
        const char* name;
        Act act;
        bool clipped;
    };
    // The steps build on each other: each one acts on the scene as the step before left it, so
    // their order cannot be changed freely.
    const Step steps[] = {
        {"as made", Act::None, true},
        {"graphic disabled", Act::DisableGraphic, false},
        {"graphic enabled again", Act::EnableGraphic, true},
        {"graphic destroyed", Act::DestroyGraphic, false},
        {"a new graphic added", Act::AddGraphic, true},
    };
    auto canvas = MakeCanvas({40, 40});
    TestSupport::PictureOnFailure picture(canvas);
    Ref<UI::Image> maskImage = MakeChild<UI::Image>(canvas->transform(), "Mask", {10, 10}, {10, 10});
    auto mask = maskImage->gameObject()->AddComponent<UI::Mask>();
    // Hidden throughout, so the picture holds only red and shows that clipping does not need the
    // mask to be visible.
    mask->SetShowMaskGraphic(false);
    auto red = MakeChild<UI::Image>(maskImage->transform(), "Red", {5, 5}, {20, 20});
    red->SetColor({1, 0, 0, 1});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.act) {
            case Act::DisableGraphic: maskImage->SetEnabled(false); break;
            case Act::EnableGraphic: maskImage->SetEnabled(true); break;
            // Destroys the image component only; the object stays, with its mask, its rectangle
            // and the red child.
            case Act::DestroyGraphic: DestroyImmediate(maskImage); break;
            // Reached through the mask, as the old image is gone. The Ref is pointed at the new
            // one, which takes over the same rectangle and so gives the same clipping box.
            case Act::AddGraphic: maskImage = mask->gameObject()->AddComponent<UI::Image>(); break;
            default: break;
        }
        // A frame lets the changed mask re-run the child's chain before the material is read and
        // the picture taken.
        StepFrame(0.02);
        const Image pixels = renderer.Render(*canvas);
        EXPECT_EQ(red->materialForRendering()->GetInt("_Stencil"), step.clipped ? 1 : 0);
        // `whole` is the child's full 20 x 20 area, canvas (15, 15) to (35, 35); `clipped` is its
        // part inside the mask.
        const PixelBox whole{15, 5, 35, 25}, clipped{15, 20, 20, 25};
        EXPECT_TRUE(PixelsAre(pixels, {{step.clipped ? clipped : whole, kRed}}, kClear));
    }
}

// ---- PNG ----

TEST_F(RenderTest, WritesThePictureAsAPngFile) {
    // Declared first, so it is destroyed last, after everything that uses its path.
    TestSupport::TempDir dir;
    auto canvas = MakeCanvas({3, 2});
    auto image = MakeChild<UI::Image>(canvas->transform(), "Image", {0, 0}, {1, 1});
    // Half transparent, so that the file has to carry alpha and not just colour.
    image->SetColor({0, 1, 0, 0.5f});
    const Image picture = renderer.Render(*canvas);

    ASSERT_TRUE(WritePng(picture, dir.path() / "canvas.png"));

    const std::string bytes = TestSupport::ReadFile(dir.path() / "canvas.png");
    auto decoded = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    // Stops the test before the empty result would be dereferenced below.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);
    // PNG is lossless, so the pixels must come back byte for byte.
    EXPECT_EQ(decoded->rgba, picture.rgba);
    // The image covers canvas (0, 0) to (1, 1), the lower left corner, which is row 1 of 2. Green
    // stays at 255 beside alpha 128, so the colour is not stored multiplied by alpha.
    EXPECT_EQ(At(*decoded, 0, 1), (Color32{0, 255, 0, 128}));
    std::string error;
    // A picture without pixels is refused, not written as an empty file.
    EXPECT_FALSE(WritePng(Image{}, dir.path() / "empty.png", &error));
    // The folder does not exist and is not created on the way; the failure comes back as false
    // with a text, not as an exception.
    EXPECT_FALSE(WritePng(picture, dir.path() / "no-such-folder" / "x.png", &error));
    EXPECT_THAT(error, testing::HasSubstr("cannot write"));
}

}  // namespace
