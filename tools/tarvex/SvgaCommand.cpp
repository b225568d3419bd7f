#include "SvgaCommand.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Codecs.h"
#include "svga/MovieReader.h"

namespace Tarvex::Tool {

namespace {

// Keys are data from the file: control characters are not passed to the terminal.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    return out;
}

[[noreturn]] void Fail(const std::string& command, const std::string& message) {
    std::cerr << "tarvex svga " << command << ": " << message << "\n";
    throw CLI::RuntimeError(1);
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

}  // namespace

void AddSvgaCommand(CLI::App& app) {
    auto options = std::make_shared<Options>();
    auto* svga = app.add_subcommand("svga", "Inspect and render SVGA movies");
    svga->require_subcommand(1);

    auto* info = svga->add_subcommand(
        "info", "Show a movie's version, stage size, frame rate and count, its sprites, images and audios");
    info->add_option("FILE", options->file, "The movie file")->required();
    info->add_flag("--json", options->json, "Print one JSON object instead of text");
    info->callback([options] { Info(*options); });
}

}  // namespace Tarvex::Tool
