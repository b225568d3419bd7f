#include "SvgaCommand.h"

#include <google/protobuf/stubs/logging.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ContactSheet.h"
#include "StopSignal.h"
#include "SvgaMovieWriter.h"
#include "ToolOutput.h"
#include "engine/Engine.h"
#include "engine/assets/Codecs.h"
#include "engine/render/PngFile.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIShaders.h"
#include "svga/MovieReader.h"
#include "svga/SvgaPlayer.h"
#include "zutil/detail/RegularFile.h"

namespace Tarvex::Tool {

namespace {

[[noreturn]] void Fail(const std::string& command, const std::string& message) {
    Tool::Fail("svga " + command, message);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& command, const std::string& path) {
    QX::detail::RegularFile failure;
    auto bytes = QX::detail::ReadRegularFile(path, &failure);
    if (!bytes) Fail(command, (failure.opened ? "cannot read " : "cannot open ") + path);
    return std::move(*bytes);
}

struct Options {
    std::string file;
    bool json = false;
    std::string output, frames, sheet, background;
    SvgaRenderLimits limits;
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
    std::vector<std::string> imageKeys;
    try {
        const std::vector<std::uint8_t> inflated = Svga::InflateMovie(ReadWholeFile("info", o.file));
        movie = Svga::ParseMovie(inflated);
        imageKeys = Svga::ImageKeysInReadOrder(inflated);
    } catch (const Svga::SvgaError& e) {
        Fail("info", Printable(o.file + ": " + e.what()));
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
    // Images in the order the file gives them (the same on every run); each decoded to tell
    // its size.
    info["images"] = nlohmann::ordered_json::array();
    for (const std::string& key : imageKeys) {
        const auto found = movie.images().find(key);
        if (found == movie.images().end()) continue;  // not met: the parse read the same entries
        const std::string& bytes = found->second;
        std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        nlohmann::ordered_json image{
            {"key", key}, {"bytes", bytes.size()}, {"format", FormatName(Engine::DetectImageFormat(data))}};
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

// A frame number: digits only, from 0; one past any int reads as INT_MAX (outside every movie).
bool FrameNumber(std::string_view text, int& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range || v > INT_MAX)
        v = INT_MAX;
    else if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = static_cast<int>(v);
    return true;
}

// "A-B" or "A" (frame indices from 0), within a movie of `total` frames.
std::pair<int, int> FrameRange(const std::string& text, int total) {
    if (text.empty()) return {0, total - 1};
    const std::string_view all = text;
    const std::size_t dash = all.find('-');
    int first = 0, last = 0;
    const bool read = dash == std::string_view::npos
                          ? FrameNumber(all, first) && FrameNumber(all, last)
                          : FrameNumber(all.substr(0, dash), first) && FrameNumber(all.substr(dash + 1), last);
    if (!read) Fail("render", "--frames takes A-B or A (frame numbers from 0), not \"" + Printable(text) + "\"");
    if (last < first)
        Fail("render", "--frames " + Printable(text) + " is reversed: A-B goes from the lower frame to the higher");
    if (last >= total)
        Fail("render",
             "--frames " + Printable(text) + " lies outside the movie's frames 0-" + std::to_string(total - 1));
    return {first, last};
}

// The sheet's file can be written: checked before anything is rendered.
void CheckSheetPath(const std::string& sheet) {
    if (sheet.empty()) return;
    const std::filesystem::path path(sheet);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        Fail("render", "--sheet " + Printable(sheet) + " is a folder, not a file to write");
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (!std::filesystem::is_directory(folder, ec))
        Fail("render", "--sheet " + Printable(sheet) + ": there is no folder " + Printable(folder.string()));
    if (::access(folder.c_str(), W_OK) != 0)
        Fail("render", "--sheet " + Printable(sheet) + ": cannot write into " + Printable(folder.string()));
}

// The stage's size in pixels, refused when it is no size or past the budget.
std::pair<int, int> StageSize(const std::string& file, const Svga::MovieParams& params,
                              const SvgaRenderLimits& limits) {
    const float w = params.viewboxwidth(), h = params.viewboxheight();
    const double width = std::round(static_cast<double>(w)), height = std::round(static_cast<double>(h));
    std::ostringstream stage;
    stage << "the stage of " << w << " x " << h;
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        Fail("render", Printable(file) + ": " + stage.str() + " is not a size to render");
    if (width * height > static_cast<double>(limits.maxStagePixels))
        Fail("render", Printable(file) + ": " + stage.str() + " passes the budget of " +
                           std::to_string(limits.maxStagePixels) + " pixels (--max-stage-pixels)");
    return {static_cast<int>(width), static_cast<int>(height)};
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

    const Engine::Color background = Background(o.background);
    auto stream = std::make_unique<std::ifstream>(o.file, std::ios::binary);
    if (!*stream) Fail("render", "cannot open " + o.file);
    try {
        player->LoadSvgaFileData(std::move(stream));
    } catch (const std::exception& e) {
        // The message may quote the movie's own text (an image key): no control characters.
        Fail("render", Printable(o.file + ": " + e.what()));
    }
    const int total = player->totalFrame();
    if (total <= 0) Fail("render", o.file + ": the movie has no frames to render");
    const auto& params = player->movie()->params();
    const auto [width, height] = StageSize(o.file, params, o.limits);
    if (o.frames.empty() && total > o.limits.maxFramesWithoutRange)
        Fail("render", Printable(o.file) + ": " + std::to_string(total) + " frames are more than " +
                           std::to_string(o.limits.maxFramesWithoutRange) +
                           " to render at once: pick a range with --frames A-B (or raise --max-frames)");
    const auto [first, last] = FrameRange(o.frames, total);
    // The canvas takes the stage's size; the player, centred on it, covers it exactly.
    static_cast<Engine::RectTransform*>(canvasObject->transform())
        ->SetSize({params.viewboxwidth(), params.viewboxheight()});

    std::error_code ec;
    std::filesystem::create_directories(o.output, ec);
    if (ec) Fail("render", "cannot make " + o.output + ": " + ec.message());
    // After the output folder is made: the sheet may go into it.
    CheckSheetPath(o.sheet);

    Engine::SoftwareRenderer renderer;
    Engine::RenderTarget target;
    std::optional<ContactSheet> sheet;
    if (!o.sheet.empty()) sheet.emplace(last - first + 1, width, height);
    int written = 0;
    bool ended = false;
    ProgressBar bar;  // on a terminal: frame n of N
    player->Play(1, [&ended] { ended = true; });
    for (int frame = 0; frame <= last && !ended; ++frame) {
        if (StopRequested()) EndStopped("svga render", "stopped after " + std::to_string(written) + " frames");
        if (frame > 0) Engine::StepFrame(0.04);
        if (ended || player->currentFrame() != frame + 1) break;  // this step drew nothing
        if (frame < first) continue;
        renderer.Render(*canvas, target, background);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", frame);
        WritePicture(target.ToImage(), std::filesystem::path(o.output) / name);
        ++written;
        bar.Show(static_cast<double>(written) / (last - first + 1),
                 "frame " + std::to_string(written) + " of " + std::to_string(last - first + 1));
        if (sheet) sheet->Add(frame - first, target);
    }
    bar.Done();
    std::cout << "wrote " << written << " frames (" << first << "-" << last << ") of " << width << " x " << height
              << " to " << o.output << "\n";
    if (sheet && written > 0) {
        WritePicture(sheet->ToImage(), o.sheet);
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
        TestSupport::AddFrame(
            box, 1, TestSupport::Affine{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 100, 95});
        const float height = 4 * t * (1 - t);
        TestSupport::AddFrame(bouncing, 1 - 0.6f * t,
                              TestSupport::Affine{1, 0, 0, 1, 10 + 150 * t, 150 - 140 * height});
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
    auto quiet = [] {
        google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    };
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
    render->add_option("--max-stage-pixels", options->limits.maxStagePixels,
                       "Refuse stages of more pixels than this (default 16777216)");
    render->add_option("--max-frames", options->limits.maxFramesWithoutRange,
                       "Without --frames, refuse movies of more frames than this (default 3000)");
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
