// Textures decoded from PNG and JPEG bytes, and what a bad picture does to them.

#include <cstdlib>

#include "AssetTest.h"

namespace AssetTests {
namespace {

using Engine::Color32;
using Engine::Texture2D;

// Adds nothing to AssetTest; it gives these tests a suite name of their own.
class TextureTest : public AssetTest {};

TEST_F(TextureTest, PngDecodesToItsSizeAndExactPixels) {
    const Engine::Image source = Pattern(7, 5);
    // Starts at another size than the picture, so the decoder has to replace the size as well as
    // the pixels.
    auto texture = Texture2D::Create(2, 2, "t");
    ASSERT_TRUE(texture->LoadImage(Engine::EncodePng(source)));
    ASSERT_EQ(texture->width(), 7);
    ASSERT_EQ(texture->height(), 5);
    EXPECT_EQ(texture->image().rgba, source.rgba);
    // Rows run from the top of the picture: (0, 4) is the first pixel of the last row.
    EXPECT_EQ(texture->GetPixel(0, 4), (Color32{7, 4 * 30 + 11, 36, 251}));
    // In the expected values red is 40 per column plus 7 and green 30 per row plus 11, so the last
    // column of the top row has red 247 and green 11. Swapped axes or flipped rows would show.
    EXPECT_EQ(texture->GetPixel(6, 0), (Color32{6 * 40 + 7, 11, 54, 249}));
}

TEST_F(TextureTest, JpegDecodesToItsSizeAndCloseColours) {
    auto texture = Texture2D::Create(1, 1, "t");
    ASSERT_TRUE(texture->LoadImage(Engine::EncodeJpeg(Quadrants(), 95)));
    ASSERT_EQ(texture->width(), 32);
    ASSERT_EQ(texture->height(), 32);
    // Inside each quadrant, away from the blurred borders: its colour, opaque.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Each quadrant is 16 pixels wide and high. Positions 3 to 12 in it are compared, so x
            // runs over 3 to 12 and 19 to 28.
            if (x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12) continue;
            // The colours are stored row by row: (20, 5) lies top right and uses entry 1, (5, 20)
            // lies bottom left and uses entry 2.
            const auto* c = QuadrantColours[(y / 16) * 2 + x / 16];
            const Color32 p = texture->GetPixel(x, y);
            // JPEG is lossy, so each channel may be off by up to 8 even at quality 95.
            ASSERT_LE(std::abs(p.r - c[0]), 8) << x << "," << y;
            ASSERT_LE(std::abs(p.g - c[1]), 8) << x << "," << y;
            ASSERT_LE(std::abs(p.b - c[2]), 8) << x << "," << y;
            ASSERT_EQ(p.a, 255);
        }
}

TEST_F(TextureTest, BadPictureIsReportedAndLeavesTheTextureAsItWas) {
    const Engine::Bytes png = Engine::EncodePng(Pattern(4, 4));
    const Engine::Bytes jpeg = Engine::EncodeJpeg(Quadrants());
    struct Case {
        const char* what;
        Engine::Bytes bytes;
    };
    // A PNG signature is 8 bytes long, so the third case has nothing after it. The closing PNG
    // chunk takes 12 bytes, so cutting 20 also damages what comes before it.
    const Case cases[] = {
        {"no bytes", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"PNG signature only", Engine::Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in its data", Engine::Bytes(png.begin(), png.end() - 20)},
        {"JPEG header only", Engine::Bytes(jpeg.begin(), jpeg.begin() + 4)},
        {"a PNG wider than textures may be", Engine::EncodePng(Pattern(20000, 1))},
    };
    Engine::ScopedLogCapture log;
    auto texture = Texture2D::Create(0, 0, "kept");
    const Engine::Image before = Pattern(3, 2);
    texture->SetImage(before);
    for (const auto& c : cases) {
        // Declared anew for each case, so a message left by the previous one cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(texture->LoadImage(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(texture->width(), 3) << c.what;
        EXPECT_EQ(texture->height(), 2) << c.what;
        EXPECT_EQ(texture->image().rgba, before.rgba) << c.what;
    }
    // Exactly one warning for each bad picture, even though the caller also receives the error
    // text.
    EXPECT_EQ(log->Count(Engine::LogLevel::Warning), std::size(cases));
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Warning, "too large"));
}

TEST_F(TextureTest, DecoderLimitsAreCheckedBeforeThePixels) {
    const Engine::Bytes png = Engine::EncodePng(Pattern(64, 64));
    const Engine::Bytes jpeg = Engine::EncodeJpeg(Pattern(64, 64));
    Engine::ImageLimits small;
    small.maxSide = 32;
    std::string error;
    EXPECT_FALSE(Engine::DecodeImage(png, small, &error));
    // The message gives the picture's real size, which the file's header states, so it can be
    // known without decoding pixels.
    EXPECT_THAT(error, testing::HasSubstr("64x64"));
    EXPECT_FALSE(Engine::DecodeImage(jpeg, small, &error));
    EXPECT_THAT(error, testing::HasSubstr("64x64"));
    small.maxSide = 64;
    // The side limit now admits 64, which leaves the pixel count to refuse the picture: 4096
    // pixels against 4095 allowed. At 4096 both formats pass, so both limits are inclusive.
    small.maxPixels = 64 * 64 - 1;
    EXPECT_FALSE(Engine::DecodeImage(png, small, &error));
    small.maxPixels = 64 * 64;
    EXPECT_TRUE(Engine::DecodeImage(png, small, &error));
    EXPECT_TRUE(Engine::DecodeImage(jpeg, small, &error));
}

}  // namespace
}  // namespace AssetTests
