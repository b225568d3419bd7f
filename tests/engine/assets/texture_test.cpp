// Textures decoded from PNG and JPEG bytes, and what a bad picture does to them.

#include <zlib.h>

#include <cstdlib>

#include "AssetTest.h"

namespace AssetTests {
namespace {

using Engine::Color32;
using Engine::Texture2D;

// Checks decoding both through a texture's LoadImage and through DecodeImage directly. The helper
// functions take a freshly encoded PNG or JPEG and cut it short or rewrite the size in its header,
// so the cases need no stored files. A successful load must replace the texture's size and pixels.
// A failed one must return false, give a reason and leave the earlier image as it was.
class TextureTest : public AssetTest {};

// The offset of the first JPEG marker `code` (after its 0xFF), or 0.
size_t JpegMarker(const Engine::Bytes& jpeg, std::uint8_t code) {
    // The search starts behind the two bytes of the start marker. The result is the index of the
    // code byte, so offsets into the segment count from there, and 0 can't be a real hit because
    // the smallest one is 3.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i + 1;
    return 0;
}

// The JPEG up to the end of its scan header: every table, no entropy-coded data.
Engine::Bytes JpegWithoutScanData(Engine::Bytes jpeg) {
    const size_t sos = JpegMarker(jpeg, 0xDA);
    // The segment length is stored high byte first and counts its own two bytes but not the
    // marker. With the code at 600 and a length of 12, the header ends at 612 and the resize keeps
    // 613 bytes.
    const size_t length = static_cast<size_t>(jpeg[sos + 1]) << 8 | jpeg[sos + 2];
    jpeg.resize(sos + 1 + length);
    return jpeg;
}

// The JPEG with the size its frame header declares changed.
Engine::Bytes JpegDeclaring(Engine::Bytes jpeg, int width, int height) {
    const size_t sof = JpegMarker(jpeg, 0xC0);
    // After the marker code come two length bytes and one precision byte, so the height is at +4
    // and the width at +6, each high byte first. 16384 is written as 0x40, 0x00.
    jpeg[sof + 4] = static_cast<std::uint8_t>(height >> 8), jpeg[sof + 5] = static_cast<std::uint8_t>(height);
    jpeg[sof + 6] = static_cast<std::uint8_t>(width >> 8), jpeg[sof + 7] = static_cast<std::uint8_t>(width);
    return jpeg;
}

// The PNG with the size its header chunk declares changed (and its checksum made to match).
Engine::Bytes PngDeclaring(Engine::Bytes png, std::uint32_t width, std::uint32_t height) {
    // PNG integers are stored high byte first: 16384 becomes 00 00 40 00.
    auto put = [&png](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // The signature takes 8 bytes and the chunk's length and type 4 each, so the header data
    // starts at 16 with the width, then the height.
    put(16, width);
    put(20, height);
    // The checksum covers the type and the 13 data bytes (4 + 13 = 17, from offset 12) but not the
    // length. It must come after both sizes are written, or it would be that of the old header.
    put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// The PNG's signature and header chunk, then an empty data chunk and the end chunk.
Engine::Bytes PngWithoutData(const Engine::Bytes& png) {
    Engine::Bytes out;
    out.reserve(64);
    // 33 bytes are the signature (8) and the header chunk: length 4, type 4, data 13, checksum 4.
    out.insert(out.end(), png.begin(), png.begin() + 33);
    static const std::uint8_t end[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E,
                                       0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.insert(out.end(), std::begin(end), std::end(end));
    return out;
}

TEST_F(TextureTest, PngDecodesToItsSizeAndExactPixels) {
    const Engine::Image source = Pattern(7, 5);
    auto texture = Texture2D::Create(2, 2, "t");
    ASSERT_TRUE(texture->LoadImage(Engine::EncodePng(source)));
    ASSERT_EQ(texture->width(), 7);
    ASSERT_EQ(texture->height(), 5);
    EXPECT_EQ(texture->image().rgba, source.rgba);
    // Rows run from the top of the picture: (0, 4) is the first pixel of the last row.
    EXPECT_EQ(texture->GetPixel(0, 4), (Color32{7, 4 * 30 + 11, 36, 251}));
    // The two probes lie in opposite corners, so swapped axes or flipped rows would show: red goes
    // from 7 to 247 with x, green from 11 to 131 with y.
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
            // Each quadrant is 16 pixels wide, and only offsets 3 to 12 are compared: x = 18 is
            // skipped (offset 2), x = 19 is checked.
            if (x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12) continue;
            // The colours are indexed row by row: (20, 5) gives 0 * 2 + 1 = 1 and (5, 20) gives 1
            // * 2 + 0 = 2.
            const auto* c = QuadrantColours[(y / 16) * 2 + x / 16];
            const Color32 p = texture->GetPixel(x, y);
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
    const Case cases[] = {
        {"no bytes", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"PNG signature only", Engine::Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in its data", Engine::Bytes(png.begin(), png.end() - 20)},
        {"JPEG header only", Engine::Bytes(jpeg.begin(), jpeg.begin() + 4)},
        {"a PNG wider than textures may be", Engine::EncodePng(Pattern(20000, 1))},
    };
    Engine::ScopedLogCapture log;
    // One texture serves all the cases, so damage done by one of them would also show in those
    // after it.
    auto texture = Texture2D::Create(0, 0, "kept");
    const Engine::Image before = Pattern(3, 2);
    texture->SetImage(before);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(texture->LoadImage(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(texture->width(), 3) << c.what;
        EXPECT_EQ(texture->height(), 2) << c.what;
        EXPECT_EQ(texture->image().rgba, before.rgba) << c.what;
    }
    // Exactly one warning for each bad picture, neither none nor a repeat.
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
    // The message must name the picture's own size, not the limit it broke.
    EXPECT_THAT(error, testing::HasSubstr("64x64"));
    EXPECT_FALSE(Engine::DecodeImage(jpeg, small, &error));
    EXPECT_THAT(error, testing::HasSubstr("64x64"));
    small.maxSide = 64;
    // The limits are inclusive: 64 * 64 = 4096 pixels fail against 4095 and pass against 4096,
    // with both sides exactly at the allowed 64.
    small.maxPixels = 64 * 64 - 1;
    EXPECT_FALSE(Engine::DecodeImage(png, small, &error));
    small.maxPixels = 64 * 64;
    EXPECT_TRUE(Engine::DecodeImage(png, small, &error));
    EXPECT_TRUE(Engine::DecodeImage(jpeg, small, &error));
}

TEST_F(TextureTest, PicturesWhoseDataIsMissingOrCutShortDoNotDecode) {
    const Engine::Bytes png = Engine::EncodePng(Pattern(64, 64));
    const Engine::Bytes jpeg = Engine::EncodeJpeg(Pattern(64, 64));
    // The length up to the end of the scan header. The middle between it and the file's end, used
    // for the cut below, is therefore inside the scan data: with 600 and 1600 the cut is at 1100.
    const size_t scan = JpegWithoutScanData(jpeg).size();
    struct Case {
        const char* what;
        Engine::Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"a PNG header claiming 16384x16384 without data", PngDeclaring(PngWithoutData(png), 16384, 16384),
         "data is missing or too short"},
        {"a PNG claiming 16384x16384 with the data of 64x64", PngDeclaring(png, 16384, 16384),
         "data is missing or too short"},
        {"a PNG without data", PngWithoutData(png), "data is missing or too short"},
        {"a JPEG header claiming 16384x16384 without scan data", JpegDeclaring(JpegWithoutScanData(jpeg), 16384, 16384),
         "data is missing or too short"},
        {"a JPEG claiming 16384x16384 with the data of 64x64", JpegDeclaring(jpeg, 16384, 16384),
         "data is missing or too short"},
        {"a JPEG without scan data", JpegWithoutScanData(jpeg), "JPEG: "},
        {"a JPEG cut in its scan data",
         Engine::Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>((scan + jpeg.size()) / 2)), "JPEG: "},
        {"a JPEG without its end marker", Engine::Bytes(jpeg.begin(), jpeg.end() - 2), "JPEG: "},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Engine::DecodeImage(c.bytes, &error)) << c.what;
        // The reason matters as much as the refusal: a huge claimed size has to fail for its
        // missing data, not for some other fault in the altered file.
        EXPECT_THAT(error, testing::HasSubstr(c.reason)) << c.what;
    }
    // The whole pictures still decode.
    EXPECT_TRUE(Engine::DecodeImage(png));
    EXPECT_TRUE(Engine::DecodeImage(jpeg));
}

}  // namespace
}  // namespace AssetTests
