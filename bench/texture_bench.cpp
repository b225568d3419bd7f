// PNG decoding through Texture2D::LoadImage against libpng's own simplified reader (the
// png_image API, straight into a buffer) on the same 2048x2048 picture. The program prints the
// ratio of the texture's time to libpng's (goal: at most 1.05).

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "PngReference.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/Codecs.h"
#include "engine/core/Frame.h"

namespace {

constexpr int kSide = 2048;

// Smooth gradients with a little noise, as a photograph or a painted texture has: PNG
// compresses it to a fraction, and the decoder works through every filter kind.
const std::vector<std::uint8_t>& Picture() {
    static const std::vector<std::uint8_t> png = [] {
        Engine::Image image;
        image.width = image.height = kSide;
        image.rgba.resize(static_cast<size_t>(kSide) * kSide * 4);
        std::mt19937 random(7);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                auto* p = &image.rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
                const unsigned noise = random() % 8;
                p[0] = static_cast<std::uint8_t>(x / 8 + noise);
                p[1] = static_cast<std::uint8_t>(y / 8 + noise);
                p[2] = static_cast<std::uint8_t>((x + y) / 16);
                p[3] = static_cast<std::uint8_t>(255 - (x ^ y) % 32);
            }
        return Engine::EncodePng(image);
    }();
    return png;
}

void TextureLoadImage(benchmark::State& state) {
    const auto& png = Picture();
    auto texture = Engine::Texture2D::Create(0, 0, "bench");
    // A texture loaded again keeps its picture until the next one has decoded, so two pictures'
    // memory is in use from then on; the first two loads take it from the system (page faults
    // on 32 MiB), which the reference, with its one buffer kept by the allocator between runs,
    // pays only once in the program. Both are timed in that steady state.
    for (int i = 0; i < 2; ++i)
        if (!texture->LoadImage(png)) state.SkipWithError("LoadImage failed");
    for (auto _ : state) {
        if (!texture->LoadImage(png)) state.SkipWithError("LoadImage failed");
        benchmark::DoNotOptimize(texture->image().rgba.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
    Engine::ResetForTests();
}

void LibpngSimplifiedRead(benchmark::State& state) {
    const auto& png = Picture();
    for (auto _ : state) BenchSupport::DecodePngWithLibpng(state, png.data(), png.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

BENCHMARK(TextureLoadImage)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(LibpngSimplifiedRead)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        BenchSupport::PrintRatio(t, "TextureLoadImage", "LibpngSimplifiedRead",
                                 "PNG " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                                     ", Texture2D::LoadImage against libpng's simplified reader",
                                 1.05);
    });
}
