#pragma once
// Decoders behind textures and sound clips: PNG and JPEG into RGBA8 pixels, WAV into samples.
// Plain data only, so they run on any thread; the asset objects wrap them on the main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/detail/DefaultInitAllocator.h"

namespace Engine {

// The bytes of decoded pixels: resize leaves the bytes it adds unset (decoders write every one
// of them straight after), so whoever grows it with resize must write every byte it added.
using PixelBytes = std::vector<std::uint8_t, detail::DefaultInitAllocator<std::uint8_t>>;

// RGBA8 pixels, rows from the top of the picture down.
struct Image {
    int width = 0;
    int height = 0;
    PixelBytes rgba;  // width * height * 4 bytes
};

enum class ImageFormat { Unknown, Png, Jpeg };

// Tells PNG and JPEG apart by their signatures.
ImageFormat DetectImageFormat(std::span<const std::uint8_t> bytes);

// The largest picture a decoder makes: a few bytes of a hostile file can announce a picture of
// gigabytes, so the size is checked against these before any pixel memory is taken.
struct ImageLimits {
    // clang-format off
    int maxSide = 16384;                             // widest and tallest, in pixels
    std::uint64_t maxPixels = 16384ull * 16384ull;   // width * height
};
// clang-format on

// Each gives nothing for bytes that do not decode, or that announce a picture beyond the limits,
// with the reason in *error when given. A picture whose data is missing, cut short or damaged
// does not decode either: the data is checked against the size the header declares before
// the pixels are allocated (a PNG's compressed rows, a Huffman-coded JPEG's first scan), and
// libjpeg's warnings of damaged or missing data end the decode instead of a grey remainder.
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits,
                               std::string* error = nullptr);
std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits,
                                std::string* error = nullptr);
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits,
                                 std::string* error = nullptr);

// PNG bytes of an image (for rendered output and test fixtures), compressed in one pass; empty
// on failure.
std::vector<std::uint8_t> EncodePng(const Image& image);
// JPEG bytes of an image at the given quality (1 to 100); empty on failure.
std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality = 90);

// Samples of a sound, interleaved by channel, as floats in [-1, 1].
struct Sound {
    int channels = 0;
    int frequency = 0;  // frames per second
    std::vector<float> samples;
    std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double Length() const { return frequency > 0 ? static_cast<double>(Frames()) / frequency : 0.0; }
};

// RIFF WAVE with integer PCM of 8, 16, 24 or 32 bits or 32-bit float samples.
std::optional<Sound> DecodeWav(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
// 16-bit PCM WAV bytes of a sound (for test fixtures and tools).
std::vector<std::uint8_t> EncodeWav16(const Sound& sound);

}  // namespace Engine
