#include "SvgaCommand.h"

#include <google/protobuf/stubs/logging.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SvgaMovieWriter.h"
#include "engine/Engine.h"
#include "engine/assets/Codecs.h"
#include "engine/render/PngFile.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIShaders.h"
#include "svga/MovieReader.h"
#include "svga/SvgaPlayer.h"
#include "StopSignal.h"
#include "ToolOutput.h"

namespace Tarvex::Tool {

namespace {

[[noreturn]] void Fail(const std::string& command, const std::string& message) {
    Tool::Fail("svga " + command, message);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& command, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(command, "cannot open " + path);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) Fail(command, "cannot read " + path);
    return bytes;
}

struct Options {
    std::string file;
    bool json = false;
    std::string output, frames, sheet, background;
};

const char* FormatName(Engine::ImageFormat format) {
    switch (format) {
        case Engine::ImageFormat::Png: return "PNG";
        case Engine::ImageFormat::Jpeg: return "JPEG";
        default: return "unknown";
    }
}

void Info(const Options& o) {
    Svga::MovieEntity movie;
    try {
        movie = Svga::ReadMovie(ReadWholeFile("info", o.file));
    } catch (const Svga::SvgaError& e) {
        Fail("info", o.file + ": " + e.what());
    }

    nlohmann::ordered_json info;
    info["schema"] = JsonSchema;
    info["file"] = o.file;
    info["version"] = movie.version();
    if (movie.has_params()) {
        const auto& p = movie.params();
        info["params"] = {{"viewBoxWidth", p.viewboxwidth()},
                          {"viewBoxHeight", p.viewboxheight()},
                          {"fps", p.fps()},
                          {"frames", p.frames()}};
    } else {
        info["params"] = nullptr;
    }
    // Images in the order they were read; each decoded to tell its size.
    info["images"] = nlohmann::ordered_json::array();
    for (const auto& [key, bytes] : movie.images()) {
        std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        nlohmann::ordered_json image{{"key", key}, {"bytes", bytes.size()}, {"format", FormatName(Engine::DetectImageFormat(data))}};
        std::string why;
        if (auto decoded = Engine::DecodeImage(data, &why)) {
            image["width"] = decoded->width;
            image["height"] = decoded->height;
        } else {
            image["error"] = why;
        }
        info["images"].push_back(std::move(image));
    }
    info["sprites"] = nlohmann::ordered_json::array();
    for (const auto& sprite : movie.sprites()) {
        info["sprites"].push_back({{"imageKey", sprite.imagekey()},
                                   {"frames", sprite.frames_size()},
                                   {"hasImage", movie.images().contains(sprite.imagekey())}});
    }
    info["audios"] = nlohmann::ordered_json::array();
    for (const auto& audio : movie.audios()) {
        info["audios"].push_back({{"audioKey", audio.audiokey()},
                                  {"startFrame", audio.startframe()},
                                  {"endFrame", audio.endframe()},
                                  {"startTime", audio.starttime()},
                                  {"totalTime", audio.totaltime()}});
    }
    if (o.json) {
        std::cout << info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return;
    }

    std::cout << Printable(o.file) << ": version \"" << Printable(movie.version()) << "\"\n";
    if (movie.has_params()) {
        const auto& p = movie.params();
        std::cout << "stage " << p.viewboxwidth() << " x " << p.viewboxheight() << ", " << p.fps() << " fps, "
                  << p.frames() << " frames\n";
    } else {
        std::cout << "no params (no stage size, no frame count)\n";
    }
    std::cout << "images: " << info["images"].size() << "\n";
    for (const auto& image : info["images"]) {
        std::cout << "  " << Printable(image["key"].get<std::string>()) << ": " << image["bytes"].get<std::size_t>()
                  << " bytes, " << image["format"].get<std::string>();
        if (image.contains("width"))
            std::cout << " " << image["width"].get<int>() << " x " << image["height"].get<int>() << "\n";
        else
            std::cout << ", does not decode: " << image["error"].get<std::string>() << "\n";
    }
    std::cout << "sprites: " << movie.sprites_size() << "\n";
    for (const auto& sprite : movie.sprites()) {
        std::cout << "  " << Printable(sprite.imagekey()) << ": " << sprite.frames_size() << " frame records"
                  << (movie.images().contains(sprite.imagekey()) ? "" : " (no such image)") << "\n";
    }
    std::cout << "audios: " << movie.audios_size() << "\n";
    for (const auto& audio : movie.audios()) {
        std::cout << "  " << Printable(audio.audiokey()) << ": frames " << audio.startframe() << " to "
                  << audio.endframe() << ", start " << audio.starttime() << " ms, total " << audio.totaltime()
                  << " ms\n";
    }
}

// "A-B" or "A" (frame indices from 0), within a movie of `total` frames.
std::pair<int, int> FrameRange(const std::string& text, int total) {
    if (text.empty()) return {0, total - 1};
    int first = 0, last = 0;
    char dash = 0, extra = 0;
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &first, &dash, &last, &extra);
    if (n == 1) {
        last = first;
    } else if (n != 3 || dash != '-') {
        Fail("render", "--frames takes A-B or A (frame numbers from 0), not \"" + Printable(text) + "\"");
    }
    if (first < 0 || last < first || last >= total)
        Fail("render", "--frames " + Printable(text) + " lies outside the movie's frames 0-" + std::to_string(total - 1));
    return {first, last};
}

// RRGGBBAA in hexadecimal.
Engine::Color Background(const std::string& text) {
    if (text.empty()) return {0, 0, 0, 0};
    unsigned value = 0;
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
        std::sscanf(text.c_str(), "%x", &value) != 1)
        Fail("render", "--background takes RRGGBBAA in hexadecimal, not \"" + Printable(text) + "\"");
    auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xff) / 255.0f; };
    return {channel(24), channel(16), channel(8), channel(0)};
}

// The frames side by side, row after row, in a grid as square as it gets; scaled down by a
// whole factor (each output pixel the mean of a square of them) when it would pass 8192 px.
Engine::Image ContactSheet(const std::vector<Engine::Image>& frames) {
    const int count = static_cast<int>(frames.size());
    const int w = frames.front().width, h = frames.front().height;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    const int side = std::max(columns * w, rows * h);
    const int scale = std::max(1, (side + 8191) / 8192);
    const int cw = std::max(1, w / scale), ch = std::max(1, h / scale);
    Engine::Image sheet{columns * cw, rows * ch, {}};
    sheet.rgba.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 4, 0);
    for (int i = 0; i < count; ++i) {
        const auto& frame = frames[static_cast<size_t>(i)];
        const int ox = (i % columns) * cw, oy = (i / columns) * ch;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                unsigned sum[4] = {0, 0, 0, 0}, n = 0;
                for (int sy = y * scale; sy < std::min(h, (y + 1) * scale); ++sy)
                    for (int sx = x * scale; sx < std::min(w, (x + 1) * scale); ++sx, ++n)
                        for (int k = 0; k < 4; ++k)
                            sum[k] += frame.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4 + static_cast<size_t>(k)];
                auto* out = &sheet.rgba[(static_cast<size_t>(oy + y) * static_cast<size_t>(sheet.width) + static_cast<size_t>(ox + x)) * 4];
                for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(n ? sum[k] / n : 0);
            }
    }
    return sheet;
}

void WritePicture(const Engine::Image& image, const std::filesystem::path& path) {
    std::string why;
    if (!Engine::WritePng(image, path, &why)) Fail("render", "cannot write " + path.string() + ": " + why);
}

// Plays the movie through the player on a canvas of its stage size, one engine frame of 0.04 s
// per playback step, and writes each drawn frame of the range.
void Render(const Options& o) {
    auto canvasObject = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
    auto canvas = canvasObject->AddComponent<Engine::Canvas>();
    auto playerObject = Engine::GameObject::Create<Engine::RectTransform>("SvgaPlayer");
    playerObject->transform()->SetParent(canvasObject->transform(), false);
    auto player = playerObject->AddComponent<Svga::SvgaPlayer>();
    player->m = Engine::Material::Create(Engine::UIShaders::SvgaMatrix(), "SVGA");

    auto stream = std::make_unique<std::ifstream>(o.file, std::ios::binary);
    if (!*stream) Fail("render", "cannot open " + o.file);
    try {
        player->LoadSvgaFileData(std::move(stream));
    } catch (const std::exception& e) {
        Fail("render", o.file + ": " + e.what());
    }
    const int total = player->totalFrame();
    if (total <= 0) Fail("render", o.file + ": the movie has no frames to render");
    const auto [first, last] = FrameRange(o.frames, total);
    const Engine::Color background = Background(o.background);
    // The canvas takes the stage's size; the player, centred on it, covers it exactly.
    const auto& params = player->movie()->params();
    static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({params.viewboxwidth(), params.viewboxheight()});

    std::error_code ec;
    std::filesystem::create_directories(o.output, ec);
    if (ec) Fail("render", "cannot make " + o.output + ": " + ec.message());

    Engine::SoftwareRenderer renderer;
    int written = 0;
    std::vector<Engine::Image> sheetFrames;
    bool ended = false;
    ProgressBar bar;  // on a terminal: frame n of N
    player->Play(1, [&ended] { ended = true; });
    for (int frame = 0; frame <= last && !ended; ++frame) {
        if (StopRequested()) EndStopped("svga render", "stopped after " + std::to_string(written) + " frames");
        if (frame > 0) Engine::StepFrame(0.04);
        if (ended || player->currentFrame() != frame + 1) break;  // this step drew nothing
        if (frame < first) continue;
        Engine::Image picture = renderer.Render(*canvas, background);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", frame);
        WritePicture(picture, std::filesystem::path(o.output) / name);
        ++written;
        bar.Show(static_cast<double>(written) / (last - first + 1),
                 "frame " + std::to_string(written) + " of " + std::to_string(last - first + 1));
        if (!o.sheet.empty()) sheetFrames.push_back(std::move(picture));
    }
    bar.Done();
    std::cout << "wrote " << written << " frames (" << first << "-" << last << ") of "
              << static_cast<int>(std::lround(params.viewboxwidth())) << " x "
              << static_cast<int>(std::lround(params.viewboxheight())) << " to " << o.output << "\n";
    if (!sheetFrames.empty() && sheetFrames.front().width > 0 && sheetFrames.front().height > 0) {
        WritePicture(ContactSheet(sheetFrames), o.sheet);
        std::cout << "contact sheet: " << o.sheet << "\n";
    }
}

// A small movie to try the commands on: a box that turns and a ball that bounces and fades.
void Sample(const Options& o) {
    constexpr int frames = 25;
    auto movie = TestSupport::MakeMovie(200, 200, 25, frames);
    TestSupport::AddImage(movie, "box", TestSupport::SolidImage(60, 60, {40, 110, 220, 255}));
    Engine::Image ball = TestSupport::SolidImage(40, 40, {0, 0, 0, 0});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float dx = static_cast<float>(x) - 19.5f, dy = static_cast<float>(y) - 19.5f;
            const float edge = std::clamp(20.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            auto* p = &ball.rgba[(static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 4];
            p[0] = 230, p[1] = 60, p[2] = 50, p[3] = static_cast<std::uint8_t>(edge * 255.0f);
        }
    TestSupport::AddImage(movie, "ball", ball);
    auto* box = TestSupport::AddSprite(movie, "box");
    auto* bouncing = TestSupport::AddSprite(movie, "ball");
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / frames;
        const float angle = t * 2 * 3.14159265f;
        TestSupport::AddFrame(box, 1, TestSupport::Affine{std::cos(angle), std::sin(angle), -std::sin(angle),
                                                          std::cos(angle), 100, 95});
        const float height = 4 * t * (1 - t);
        TestSupport::AddFrame(bouncing, 1 - 0.6f * t, TestSupport::Affine{1, 0, 0, 1, 10 + 150 * t, 150 - 140 * height});
    }
    std::ofstream out(o.file, std::ios::binary | std::ios::trunc);
    out << TestSupport::WriteMovieFile(movie);
    if (!out.flush()) Fail("sample", "cannot write " + o.file);
    std::cout << o.file << ": a movie of " << frames << " frames, 200 x 200\n";
}

}  // namespace

void AddSvgaCommand(CLI::App& app) {
    auto options = std::make_shared<Options>();
    // A movie's failures reach the user as the command's one error line; protobuf's own log
    // lines about the same input (text fields that are not UTF-8) would only repeat them.
    auto quiet = [] { google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {}); };
    auto* svga = app.add_subcommand("svga", "Inspect and render SVGA movies");
    svga->require_subcommand(1);

    auto* info = svga->add_subcommand("info", "Show a movie's stage, frames, sprites, images and audios");
    info->add_option("FILE", options->file, "The movie file")->required()->check(ExistingFile());
    info->add_flag("--json", options->json, "Print one JSON object instead of text");
    info->callback([options, quiet] {
        quiet();
        Info(*options);
    });

    // On a canvas of the movie's stage size, one step of 0.04 s per engine frame.
    auto* render =
        svga->add_subcommand("render", "Play a movie through the player; write each frame as DIR/frame_NNNN.png");
    render->add_option("FILE", options->file, "The movie file")->required()->check(ExistingFile());
    render->add_option("-o,--output", options->output, "The folder for the frames (made when missing)")->required();
    render->add_option("--frames", options->frames, "Only frames A to B (numbered from 0), or only frame A");
    render->add_option("--sheet", options->sheet, "Also write the frames side by side into this PNG file");
    render->add_option("--background", options->background, "The colour behind the movie, RRGGBBAA (default 00000000)");
    render->callback([options, quiet] {
        quiet();
        CatchStopSignals();
        Render(*options);
    });

    // Writes a small movie to try the other commands on (for the README's example and tests).
    auto* sample = svga->add_subcommand("sample", "Write a small movie to try the other commands on");
    sample->add_option("FILE", options->file, "The movie file to write")->required();
    sample->callback([options] { Sample(*options); });
}

}  // namespace Tarvex::Tool
