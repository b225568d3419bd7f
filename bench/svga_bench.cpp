// SVGA movies.
//   Loading: SvgaPlayer::LoadSvgaFileData on a movie of 50 pictures of 256x256 (inflate, parse,
//   every picture decoded, the view built) against the same work done directly: zlib's raw
//   inflate, protobuf's parse and libpng's decode of the same bytes. Goal: at most 1.1x.
//   Stepping: one playback step of a movie of 200 sprites (DrawFrame of every feeder), in
//   nanoseconds per sprite; and the software renderer drawing that frame at 750x1334.
// The program prints the ratio and the figures after the run.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PngReference.h"
#include "SvgaMovieWriter.h"
#include "engine/Engine.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIShaders.h"
#include "svga/SvgaPlayer.h"

namespace {

// LoadMovie uses this for the number of sprites too, so each picture is shown by exactly one
// sprite, and main prints it in the ratio's label.
constexpr int kImages = 50;
constexpr int kSide = 256;
// StepMovie, the ns/sprite counter and main's division all read this one constant; a movie built
// with another count would make the per-sprite figures wrong.
constexpr int kStepSprites = 200;

// A seekable stream over bytes held elsewhere, so that no benchmark pays for a copy.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(const std::string& bytes) {
        // setg wants char*, hence the const_cast; nothing here writes through the pointer. The
        // string is borrowed, so it must outlive the buffer and stay unmodified.
        char* p = const_cast<char*>(bytes.data());
        // The whole string is the get area from the start, so no underflow override is needed: the
        // default one reports end of file once gptr reaches egptr.
        setg(p, p, p + bytes.size());
    }

protected:
    // Turns the base and offset into a pointer, moves gptr there and returns its distance from the
    // start. On 100 bytes, -10 from the end gives position 90, and 0 from cur just reports the
    // position, which is what tellg asks for. The open mode is ignored because there is only a get
    // area.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        char* target = (dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr()) + off;
        // A refused seek returns -1 and leaves the read position where it was. The end itself is
        // accepted, so seeking there to learn the length works.
        if (target < eback() || target > egptr()) return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(target - eback());
    }
    // The base class's seekpos always fails, so without this override seekg with an absolute
    // position would not work.
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }
};

class MemoryStream : public std::istream {
public:
    // The istream base is constructed before _buffer exists, so it starts with a null buffer,
    // which sets badbit. The rdbuf call in the body attaches the real one and clears that state.
    explicit MemoryStream(const std::string& bytes) : std::istream(nullptr), _buffer(bytes) { rdbuf(&_buffer); }

private:
    MemoryBuffer _buffer;
};

// Painted-looking pictures: gradients with a little noise, different in each.
Engine::Image Picture(int seed) {
    Engine::Image image{kSide, kSide, {}};
    image.rgba.resize(static_cast<size_t>(kSide) * kSide * 4);
    // Seeding with the picture's number gives the same noise on every run, so timings of different
    // runs concern the same bytes.
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            auto* p = &image.rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
            const unsigned noise = random() % 8;
            // The cast wraps modulo 256: seed 49, x 255 and noise 7 make 507, stored as 251.
            p[0] = static_cast<std::uint8_t>(x + seed * 5 + noise);
            p[1] = static_cast<std::uint8_t>(y + noise);
            p[2] = static_cast<std::uint8_t>((x + y) / 2 + seed);
            // Alpha stays within 192 to 255: x 5 and y 3 give 5 ^ 3 = 6, hence 249. No pixel is
            // fully transparent.
            p[3] = static_cast<std::uint8_t>(255 - (x ^ y) % 64);
        }
    return image;
}

// A movie of `sprites` sprites over `images` pictures, each sprite with `frames` frame records.
std::string MovieFile(int images, int sprites, int frames) {
    auto movie = TestSupport::MakeMovie(750, 1334, 25, frames);
    for (int i = 0; i < images; ++i) TestSupport::AddImage(movie, "img" + std::to_string(i), Picture(i));
    for (int s = 0; s < sprites; ++s) {
        // Sprites share pictures in rotation, so 200 sprites over 8 pictures put 25 on each.
        // images must be above zero for the remainder.
        auto* sprite = TestSupport::AddSprite(movie, "img" + std::to_string(s % images));
        // Neighbouring frames differ in both alpha and place. Sprite 20 sits at x 240, y 1060 with
        // alpha 0.50 in frame 0, and at x 241 with alpha 0.51 in frame 1.
        for (int f = 0; f < frames; ++f)
            TestSupport::AddFrame(sprite, 0.5f + 0.01f * static_cast<float>(f % 50),
                                  TestSupport::Affine{1, 0, 0, 1, static_cast<float>((s * 37) % 500 + f),
                                                      static_cast<float>((s * 53) % 1100)});
    }
    return TestSupport::WriteMovieFile(movie);
}

const std::string& LoadMovie() {
    // Built on the first call and kept for the whole program; both loading benchmarks call this
    // before their timed loops, so the building is not measured.
    static const std::string file = MovieFile(kImages, kImages, 25);
    return file;
}

// A canvas of the stage's size with a player on it.
struct Stage {
    Engine::Ref<Engine::Canvas> canvas;
    Engine::Ref<Svga::SvgaPlayer> player;

    Stage() {
        auto canvasObject = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
        canvas = canvasObject->AddComponent<Engine::Canvas>();
        // The cast holds because the object was created with a RectTransform. The size matches the
        // movie's and the one SvgaRender200Sprites checks.
        static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({750, 1334});
        auto playerObject = Engine::GameObject::Create<Engine::RectTransform>("Player");
        playerObject->transform()->SetParent(canvasObject->transform(), false);
        player = playerObject->AddComponent<Svga::SvgaPlayer>();
        player->m = Engine::Material::Create(Engine::UIShaders::SvgaMatrix());
    }
};

void SvgaPlayerLoad(benchmark::State& state) {
    const std::string& file = LoadMovie();
    Engine::ResetForTests();
    Stage stage;
    // One player takes every load, so from the second iteration on the time includes replacing the
    // movie it already holds.
    for (auto _ : state) {
        stage.player->LoadSvgaFileData(std::make_unique<MemoryStream>(file));
        benchmark::DoNotOptimize(stage.player->subSprites().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    Engine::ResetForTests();
}

// The same work straight on the libraries: raw inflate from byte 2, parse, decode every picture.
void ZlibProtobufLibpng(benchmark::State& state) {
    const std::string& file = LoadMovie();
    for (auto _ : state) {
        z_stream z{};
        // Negative window bits select raw deflate, with no zlib header expected and no checksum
        // verified; that is why the input starts past the two header bytes.
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + 2));
        z.avail_in = static_cast<uInt>(file.size() - 2);
        std::vector<std::uint8_t> out(file.size() * 2);
        size_t produced = 0;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            // Room has to be made before the call, since inflate cannot progress with avail_out at
            // 0. The resize may move the buffer, so next_out is worked out afresh each round.
            if (produced == out.size()) out.resize(out.size() * 2);
            z.next_out = out.data() + produced;
            z.avail_out = static_cast<uInt>(out.size() - produced);
            rc = inflate(&z, Z_NO_FLUSH);
            produced = out.size() - z.avail_out;
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                state.SkipWithError("inflate failed");
                break;
            }
        }
        inflateEnd(&z);
        Svga::MovieEntity movie;
        // Only the produced bytes are parsed; the rest of out is spare room.
        if (!movie.ParseFromArray(out.data(), static_cast<int>(produced))) state.SkipWithError("parse failed");
        for (const auto& [key, png] : movie.images()) BenchSupport::DecodePngWithLibpng(state, png.data(), png.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

const std::string& StepMovie() {
    // Two frames are enough, as SvgaStep200Sprites alternates between 0 and 1.
    static const std::string file = MovieFile(8, kStepSprites, 2);
    return file;
}

void SvgaStep200Sprites(benchmark::State& state) {
    Engine::ResetForTests();
    Engine::Log::SetSinks({});
    Stage stage;
    stage.player->LoadSvgaFileData(std::make_unique<MemoryStream>(StepMovie()));
    const auto& feeders = stage.player->subSprites();
    int frame = 0;
    for (auto _ : state) {
        for (const auto& feeder : feeders) feeder->DrawFrame(frame);
        // Flips between 0 and 1, so each step draws a frame unlike the one before.
        frame ^= 1;
    }
    // kIsRate divides by the time and kInvert turns that over, leaving seconds per sprite: 1000
    // steps in 0.02 s are 200,000 sprites, or 1e-7 s each, shown as 100n.
    state.counters["ns/sprite"] =
        benchmark::Counter(static_cast<double>(kStepSprites) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Engine::ResetForTests();
}

void SvgaRender200Sprites(benchmark::State& state) {
    Engine::ResetForTests();
    Engine::Log::SetSinks({});
    Stage stage;
    stage.player->LoadSvgaFileData(std::make_unique<MemoryStream>(StepMovie()));
    // Drawn once ahead of the loop, so that only the rendering is timed.
    for (const auto& feeder : stage.player->subSprites()) feeder->DrawFrame(0);
    Engine::SoftwareRenderer renderer;
    Engine::RenderTarget target;
    for (auto _ : state) {
        renderer.Render(*stage.canvas, target);
        benchmark::DoNotOptimize(target.pixels().data());
    }
    if (target.width() != 750 || target.height() != 1334) state.SkipWithError("the picture is not 750x1334");
    Engine::ResetForTests();
}

BENCHMARK(SvgaPlayerLoad)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ZlibProtobufLibpng)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(SvgaStep200Sprites)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(SvgaRender200Sprites)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        BenchSupport::PrintRatio(t, "SvgaPlayerLoad", "ZlibProtobufLibpng",
                                 "movie of " + std::to_string(kImages) + " pictures " + std::to_string(kSide) + "x" +
                                     std::to_string(kSide) + ", LoadSvgaFileData against zlib + protobuf + libpng",
                                 1.1);
        // Looked up by name, so a run without this benchmark prints no line for it. Times are in
        // seconds: 20 us a step comes out as 100 ns per sprite.
        if (auto step = t.find("SvgaStep200Sprites"); step != t.end())
            std::printf("one step of %d sprites: %.1f us, %.1f ns per sprite\n", kStepSprites, step->second * 1e6,
                        step->second * 1e9 / kStepSprites);
        if (auto render = t.find("SvgaRender200Sprites"); render != t.end())
            std::printf("rendering that frame at 750x1334: %.2f ms\n", render->second * 1e3);
    });
}
