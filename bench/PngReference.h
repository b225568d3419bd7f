#pragma once
// The outside reference of the benchmarks that decode PNG pictures: libpng's own simplified
// reader (the png_image API), straight into an RGBA buffer.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace BenchSupport {

// Decodes the PNG picture of size bytes at data; a failure ends the benchmark with libpng's message.
inline void DecodePngWithLibpng(benchmark::State& state, const void* data, std::size_t size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return state.SkipWithError(image.message);
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[PNG_IMAGE_SIZE(image)]);
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) return state.SkipWithError(image.message);
    benchmark::DoNotOptimize(pixels.get());
}

}  // namespace BenchSupport
