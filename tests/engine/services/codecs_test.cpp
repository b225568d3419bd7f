#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/assets/Codecs.h"

namespace {

// A 3x2 picture with distinct pixels and alpha, so row order and channel order both show.
Engine::Image Sample() {
    Engine::Image image;
    image.width = 3;
    image.height = 2;
    // clang-format off
    image.rgba = {255, 0,   0,   255, 0,  255, 0,  128, 0,   0,   255, 0,
                  10,  20,  30,  40,  50, 60,  70, 80,  200, 210, 220, 230};
    // clang-format on
    return image;
}

// A flat colour survives JPEG's loss well enough to check each pixel.
Engine::Image Flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Engine::Image image{w, h, {}};
    for (int i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

}  // namespace

TEST(ImageCodec, PngRoundTripKeepsSizeAndEveryPixel) {
    auto bytes = Engine::EncodePng(Sample());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Engine::DetectImageFormat(bytes), Engine::ImageFormat::Png);
    std::string error;
    auto image = Engine::DecodeImage(bytes, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->rgba, Sample().rgba);
}

TEST(ImageCodec, JpegDecodesToSizeAndColour) {
    auto bytes = Engine::EncodeJpeg(Flat(17, 9, 200, 40, 90), 95);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Engine::DetectImageFormat(bytes), Engine::ImageFormat::Jpeg);
    auto image = Engine::DecodeImage(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 17);
    EXPECT_EQ(image->height, 9);
    for (size_t i = 0; i < image->rgba.size(); i += 4) {
        EXPECT_NEAR(image->rgba[i], 200, 4);
        EXPECT_NEAR(image->rgba[i + 1], 40, 4);
        EXPECT_NEAR(image->rgba[i + 2], 90, 4);
        EXPECT_EQ(image->rgba[i + 3], 255);
    }
}

TEST(ImageCodec, BadBytesAreReportedNotDecoded) {
    auto png = Engine::EncodePng(Sample());
    auto jpeg = Engine::EncodeJpeg(Flat(8, 8, 1, 2, 3));
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {1, 2, 3, 4},
        std::vector<std::uint8_t>(png.begin(), png.begin() + 20),    // PNG cut inside its header
        std::vector<std::uint8_t>(png.begin(), png.end() - 20),      // PNG without its end
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 10),  // JPEG cut in its header
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string error;
        EXPECT_FALSE(Engine::DecodeImage(cases[i], &error)) << "case " << i;
        EXPECT_FALSE(error.empty()) << "case " << i;
    }
}

// Pixel buffers leave only the bytes of a plain resize unset: growth keeps what was there, and
// every way of growing with a value writes that value.
TEST(ImageCodec, PixelBytesGrownWithAValueHoldIt) {
    Engine::PixelBytes bytes = {1, 2, 3};
    bytes.resize(1000);  // moves the kept bytes into a larger block
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
    bytes.resize(3);
    bytes.resize(2000, 7);
    EXPECT_EQ(std::count(bytes.begin() + 3, bytes.end(), 7), 1997);
    bytes.assign(3000, 9);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 9), 3000);
    bytes.insert(bytes.end(), 500, 4);
    EXPECT_EQ(std::count(bytes.begin() + 3000, bytes.end(), 4), 500);
    const Engine::PixelBytes filled(4000, 5);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 5), 4000);
    Engine::PixelBytes copy = filled;
    EXPECT_EQ(copy, filled);
}

TEST(WavCodec, SixteenBitRoundTrip) {
    Engine::Sound sound;
    sound.channels = 2;
    sound.frequency = 22050;
    for (int i = 0; i < 2205; ++i) {
        sound.samples.push_back(static_cast<float>(std::sin(i * 0.01)));
        sound.samples.push_back(-0.5f);
    }
    auto decoded = Engine::DecodeWav(Engine::EncodeWav16(sound));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->channels, 2);
    EXPECT_EQ(decoded->frequency, 22050);
    EXPECT_EQ(decoded->Frames(), 2205u);
    EXPECT_DOUBLE_EQ(decoded->Length(), 0.1);
    for (size_t i = 0; i < sound.samples.size(); ++i) EXPECT_NEAR(decoded->samples[i], sound.samples[i], 1e-4);
}

TEST(WavCodec, OtherSampleFormatsAndBadFiles) {
    // 8-bit mono, one odd-sized chunk before the data to check the padding rule.
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                     ' ', 16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1f, 0,   0,   0x40, 0x1f,
                                     0,   0,   1,   0,   8,   0,   'L', 'I', 'S', 'T',  3,    0,   0,   0,    'a',
                                     'b', 'c', 0,   'd', 'a', 't', 'a', 3,   0,   0,    0,    0,   128, 255};
    auto sound = Engine::DecodeWav(wav);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frequency, 8000);
    ASSERT_EQ(sound->samples.size(), 3u);
    EXPECT_FLOAT_EQ(sound->samples[0], -1.0f);
    EXPECT_FLOAT_EQ(sound->samples[1], 0.0f);

    auto noData = std::vector<std::uint8_t>(wav.begin(), wav.begin() + 36);
    std::string error;
    EXPECT_FALSE(Engine::DecodeWav(noData, &error));
    EXPECT_EQ(error, "WAV: no data chunk");
    EXPECT_FALSE(Engine::DecodeWav(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}, &error));
    auto adpcm = wav;
    adpcm[20] = 2;  // format 2 is compressed
    EXPECT_FALSE(Engine::DecodeWav(adpcm, &error));
    EXPECT_EQ(error, "WAV: unsupported sample format");
}
