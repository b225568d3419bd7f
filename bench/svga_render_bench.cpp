// Rendering a movie to pictures, as "tarvex svga render" does: 300 frames of a 750x1334 movie
// played through the SVGA player (one step of 0.04 s per frame), each drawn by the software
// renderer and written as a PNG file, against the same frames composited with pixman directly
// (the same pictures at the same places and alphas) and encoded once each with libpng's own
// writer into a file. Goal: at most 1.2x. The program prints the ratio after the run.

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SvgaMovieWriter.h"
#include "TestSupport.h"
#include "engine/Engine.h"
#include "engine/render/PngFile.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIShaders.h"
#include "svga/SvgaPlayer.h"

namespace {

// Both benchmarks are built from these. kSide must stay below kWidth and kHeight, because PlaceOf
// takes remainders by the differences.
constexpr int kWidth = 750, kHeight = 1334, kFrames = 300, kSprites = 8, kSide = 200;

// A sprite's place and alpha in a frame: whole pixels, so that both sides copy rather than
// filter, as the movies' moves mostly are.
struct Place {
    int x, y;
    float alpha;
};

// Both sides take their places from here, which keeps the frames comparable. The remainders hold x
// below 550 and y below 1134, so a sprite never crosses the edge. Sprite 3 in frame 200: x = 691 %
// 550 = 141, y = 1053 % 1134 = 1053, alpha = 0.6 + 0.4 * 21 / 25 = 0.936.
Place PlaceOf(int sprite, int frame) {
    return {(sprite * 97 + frame * 2) % (kWidth - kSide), (sprite * 151 + frame * 3) % (kHeight - kSide),
            0.6f + 0.4f * static_cast<float>((frame + sprite * 7) % 25) / 25.0f};
}

// A backdrop of soft gradients and small sprites of painted-looking noise.
Engine::Image Backdrop() {
    Engine::Image image{kWidth, kHeight, {}};
    image.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto* p = &image.rgba[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            // Neither gradient wraps: red ends at 40 + 1333 / 8 = 206 and green at 60 + 749 / 6 =
            // 184. Alpha is 255 throughout, so the backdrop makes every pixel of the frame opaque.
            p[0] = static_cast<std::uint8_t>(40 + y / 8), p[1] = static_cast<std::uint8_t>(60 + x / 6);
            p[2] = static_cast<std::uint8_t>(140), p[3] = 255;
        }
    return image;
}

Engine::Image SpritePicture(int seed) {
    Engine::Image image{kSide, kSide, {}};
    image.rgba.resize(static_cast<size_t>(kSide) * kSide * 4);
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            auto* p = &image.rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
            const unsigned noise = random() % 6;
            p[0] = static_cast<std::uint8_t>(x + seed * 30 + noise), p[1] = static_cast<std::uint8_t>(y + noise);
            // The first 10 rows and columns get alpha 128, so that each sprite has a band that
            // must be blended even before its own alpha is applied.
            p[2] = static_cast<std::uint8_t>((x + y) / 2),
            p[3] = static_cast<std::uint8_t>(x < 10 || y < 10 ? 128 : 255);
        }
    return image;
}

// The order is a contract: index 0 is the backdrop and sprite s is at s + 1. MovieFile and
// PixmanLibpng300Frames both index it that way.
const std::vector<Engine::Image>& Pictures() {
    static const std::vector<Engine::Image> pictures = [] {
        std::vector<Engine::Image> all{Backdrop()};
        for (int s = 0; s < kSprites; ++s) all.push_back(SpritePicture(s));
        return all;
    }();
    return pictures;
}

const std::string& MovieFile() {
    static const std::string file = [] {
        auto movie = TestSupport::MakeMovie(kWidth, kHeight, 25, kFrames);
        TestSupport::AddImage(movie, "backdrop", Pictures()[0]);
        // The backdrop is added ahead of the sprites, matching the reference, which composites
        // sources[0] first.
        auto* backdrop = TestSupport::AddSprite(movie, "backdrop");
        for (int f = 0; f < kFrames; ++f) TestSupport::AddFrame(backdrop, 1, TestSupport::Affine{});
        for (int s = 0; s < kSprites; ++s) {
            const std::string key = "s" + std::to_string(s);
            TestSupport::AddImage(movie, key, Pictures()[static_cast<size_t>(s) + 1]);
            auto* sprite = TestSupport::AddSprite(movie, key);
            for (int f = 0; f < kFrames; ++f) {
                const Place p = PlaceOf(s, f);
                TestSupport::AddFrame(
                    sprite, p.alpha, TestSupport::Affine{1, 0, 0, 1, static_cast<float>(p.x), static_cast<float>(p.y)});
            }
        }
        return TestSupport::WriteMovieFile(movie);
    }();
    return file;
}

std::filesystem::path FrameFile(const TestSupport::TempDir& dir, int frame) {
    char name[32];
    // Padding to four digits makes the names sort in frame order: frame 7 becomes frame_0007.png.
    std::snprintf(name, sizeof name, "frame_%04d.png", frame);
    return dir / name;
}

// The render command's loop: the player on a canvas of the stage's size, a step per frame.
void SvgaRender300Frames(benchmark::State& state) {
    Engine::ResetForTests();
    Engine::Log::SetSinks({});
    TestSupport::TempDir dir;
    for (auto _ : state) {
        // The canvas, player and load are set up inside the loop, so their cost is part of the
        // measured time, as is the destruction at its end.
        auto canvasObject = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
        auto canvas = canvasObject->AddComponent<Engine::Canvas>();
        static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({kWidth, kHeight});
        auto playerObject = Engine::GameObject::Create<Engine::RectTransform>("Player");
        playerObject->transform()->SetParent(canvasObject->transform(), false);
        auto player = playerObject->AddComponent<Svga::SvgaPlayer>();
        player->m = Engine::Material::Create(Engine::UIShaders::SvgaMatrix());
        player->LoadSvgaFileData(std::make_unique<std::istringstream>(MovieFile()));
        Engine::SoftwareRenderer renderer;
        Engine::RenderTarget target;
        player->Play(1);
        for (int frame = 0; frame < kFrames; ++frame) {
            // Frame 0 is drawn as it stands after Play, so 300 pictures take 299 steps. A step of
            // 0.04 s is 1/25 s, in line with the 25 given to MakeMovie.
            if (frame > 0) Engine::StepFrame(0.04);
            renderer.Render(*canvas, target);
            std::string why;
            // The file is written inside the timed loop, as on the reference side. A failure ends
            // the benchmark with the writer's own message.
            if (!Engine::WritePng(target.ToImage(), FrameFile(dir, frame), &why))
                return state.SkipWithError(why.c_str());
        }
        Engine::DestroyImmediate(canvasObject);
    }
    Engine::ResetForTests();
}

// Lets unique_ptr drop pixman's reference. The pixels handed to pixman_image_create_bits are not
// freed by this; they belong to the vectors.
struct PixmanUnref {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Pixman = std::unique_ptr<pixman_image_t, PixmanUnref>;

// Premultiplied a8r8g8b8 copies of the pictures, as pixman composites them.
std::vector<std::uint32_t> Premultiplied(const Engine::Image& image) {
    std::vector<std::uint32_t> out(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = &image.rgba[i * 4];
        // Scales a colour by alpha, rounding to nearest: 200 at alpha 128 gives (25600 + 127) /
        // 255 = 100. At alpha 255 the colour is unchanged.
        auto pm = [a = p[3]](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
        // The format is defined on 32-bit words, not on byte order, so shifts build it on any
        // machine. RGBA 200, 0, 0, 128 becomes 0x80640000.
        out[i] = static_cast<std::uint32_t>(p[3]) << 24 | pm(p[0]) << 16 | pm(p[1]) << 8 | pm(p[2]);
    }
    return out;
}

// libpng's writer, defaults throughout, one pass over straight RGBA rows.
bool WritePngWithLibpng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the calls that write.
    // The branch frees both structs and closes the file; what was already written stays on disk.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Without interlacing each row is passed once, top to bottom. A row is 3000 bytes, so rgba
    // must hold 750 * 1334 * 4 = 4,002,000.
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * kWidth * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are flushed on closing, so a write error may show up only here.
    return std::fclose(file) == 0;
}

// The same frames by hand: pixman composites the pictures over a cleared frame, the frame is
// turned back into straight RGBA, and libpng writes it.
void PixmanLibpng300Frames(benchmark::State& state) {
    TestSupport::TempDir dir;
    // The pixman images point into these vectors without owning them. Growth of the outer vector
    // moves the inner ones and leaves their buffers in place, and being declared before sources
    // they are destroyed after it.
    std::vector<std::vector<std::uint32_t>> pixels;
    std::vector<Pixman> sources;
    for (const auto& picture : Pictures()) {
        pixels.push_back(Premultiplied(picture));
        sources.emplace_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, picture.width, picture.height,
                                                      pixels.back().data(), picture.width * 4));
    }
    // dest draws straight into this buffer, so it must not be resized while dest exists.
    std::vector<std::uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    std::vector<std::uint8_t> rgba(frame.size() * 4);
    Pixman dest(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4));
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            // Clears the last frame, since OVER blends with whatever the buffer holds.
            std::fill(frame.begin(), frame.end(), 0u);
            pixman_image_composite32(PIXMAN_OP_OVER, sources[0].get(), nullptr, dest.get(), 0, 0, 0, 0, 0, 0, kWidth,
                                     kHeight);
            for (int s = 0; s < kSprites; ++s) {
                const Place p = PlaceOf(s, f);
                // Alpha is rounded to 8 bits and then widened to pixman's 16: 0.6 gives 153, and
                // 153 * 257 = 39321. The factor 257 takes 255 exactly to 65535.
                const auto a = static_cast<std::uint16_t>(p.alpha * 255.0f + 0.5f) * 257;
                const pixman_color_t color{0, 0, 0, static_cast<std::uint16_t>(a)};
                Pixman alpha(pixman_image_create_solid_fill(&color));
                // The solid image serves as the mask, so its alpha scales the whole premultiplied
                // sprite. Its colour channels are zero and play no part.
                pixman_image_composite32(PIXMAN_OP_OVER, sources[static_cast<size_t>(s) + 1].get(), alpha.get(),
                                         dest.get(), 0, 0, 0, 0, p.x, p.y, kSide, kSide);
            }
            for (size_t i = 0; i < frame.size(); ++i) {
                const std::uint32_t px = frame[i], alpha = px >> 24;
                // Undoes the premultiplication. Alpha 0 is caught before the division, and a
                // colour at or above alpha is held at 255. Colour 100 at alpha 128 gives (25500 +
                // 64) / 128 = 199; at alpha 255 colours come back exactly.
                auto straight = [alpha](std::uint32_t c) {
                    return static_cast<std::uint8_t>(alpha == 0 ? 0 : c >= alpha ? 255 : (c * 255 + alpha / 2) / alpha);
                };
                rgba[i * 4] = straight((px >> 16) & 0xff), rgba[i * 4 + 1] = straight((px >> 8) & 0xff);
                rgba[i * 4 + 2] = straight(px & 0xff), rgba[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
            }
            if (!WritePngWithLibpng(FrameFile(dir, f), rgba)) return state.SkipWithError("libpng cannot write");
        }
    }
}

// One iteration already covers all 300 frames, so the count is fixed instead of left to the
// library. The reference is registered with the same settings.
BENCHMARK(SvgaRender300Frames)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(PixmanLibpng300Frames)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        // These names must match the registered functions, since the results are looked up by
        // them.
        BenchSupport::PrintRatio(t, "SvgaRender300Frames", "PixmanLibpng300Frames",
                                 std::to_string(kFrames) + " frames of " + std::to_string(kWidth) + "x" +
                                     std::to_string(kHeight) + " rendered and written as PNG, against pixman + libpng",
                                 1.2);
    });
}
