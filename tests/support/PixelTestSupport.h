#pragma once
// For pixel tests of the software renderer: when the running test has failed, the canvas is
// rendered once more and written as a PNG file to look at, named after the test, in the folder
// given by TARVEX_TEST_PICTURES or else "failed-pictures" under the working folder; the path is
// printed with the failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/core/Object.h"
#include "engine/render/PngFile.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"

namespace TestSupport {

class PictureOnFailure {
public:
    explicit PictureOnFailure(Engine::Ref<Engine::Canvas> canvas, Engine::Color background = {0, 0, 0, 0})
        : _canvas(std::move(canvas)), _background(background) {}
    ~PictureOnFailure() {
        if (!testing::Test::HasFailure() || !_canvas) return;
        const char* folder = std::getenv("TARVEX_TEST_PICTURES");
        std::filesystem::path dir = folder && *folder ? folder : "failed-pictures";
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
        for (char& c : name)
            if (c == '/') c = '_';
        const std::filesystem::path path = std::filesystem::absolute(dir / name, ignored);
        Engine::SoftwareRenderer renderer;
        std::string error;
        if (Engine::WritePng(renderer.Render(*_canvas, _background), path, &error))
            std::cerr << "the failing picture: " << path.string() << "\n";
        else
            std::cerr << "the failing picture could not be written: " << error << "\n";
    }
    PictureOnFailure(const PictureOnFailure&) = delete;
    PictureOnFailure& operator=(const PictureOnFailure&) = delete;

private:
    Engine::Ref<Engine::Canvas> _canvas;
    Engine::Color _background;
};

}  // namespace TestSupport
