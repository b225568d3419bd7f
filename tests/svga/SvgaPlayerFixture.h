#pragma once
// A canvas with an SVGA player in it, on the engine's fixed-step clock, and movies whose frames
// tell which one was drawn last.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SvgaMovieWriter.h"
#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIShaders.h"
#include "svga/SvgaPlayer.h"

namespace SvgaTests {

using Engine::Ref;

// The alpha that marks frame k of a movie made by CountingMovie.
inline float FrameAlpha(int k) { return static_cast<float>(k + 1) / 256.0f; }

// A movie of `frames` frames with one sprite per key; frame k of every sprite has alpha
// FrameAlpha(k) and no transform.
inline Svga::MovieEntity CountingMovie(int frames, const std::vector<std::string>& keys = {"a"}, int fps = 25) {
    auto movie = TestSupport::MakeMovie(100, 80, fps, frames);
    for (const auto& key : keys) {
        if (!movie.images().contains(key))
            TestSupport::AddImage(movie, key, TestSupport::SolidImage(10, 6, {0, 0, 255, 255}));
        auto* sprite = TestSupport::AddSprite(movie, key);
        for (int k = 0; k < frames; ++k) TestSupport::AddFrame(sprite, FrameAlpha(k), nullptr);
    }
    return movie;
}

inline std::unique_ptr<std::istream> MovieStream(const Svga::MovieEntity& movie) {
    return std::make_unique<std::istringstream>(TestSupport::WriteMovieFile(movie));
}

class PlayerTest : public ::testing::Test {
public:
    static constexpr double Step = 0.04;

    Engine::TestScope engine;
    Ref<Engine::GameObject> canvasObject;
    Ref<Engine::Canvas> canvas;
    Ref<Engine::GameObject> playerObject;
    Ref<Svga::SvgaPlayer> player;

    PlayerTest() {
        canvasObject = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
        canvas = canvasObject->AddComponent<Engine::Canvas>();
        static_cast<Engine::RectTransform*>(canvasObject->transform())->SetSize({400, 300});
        playerObject = Engine::GameObject::Create<Engine::RectTransform>("Player");
        playerObject->transform()->SetParent(canvasObject->transform(), false);
        player = playerObject->AddComponent<Svga::SvgaPlayer>();
        player->m = Engine::Material::Create(Engine::UIShaders::SvgaMatrix(), "svga template");
    }

    void Load(const Svga::MovieEntity& movie) { player->LoadSvgaFileData(MovieStream(movie)); }

    Ref<Engine::UI::Image> ImageOf(size_t sprite) const {
        return player->subSprites().at(sprite)->GetComponent<Engine::UI::Image>();
    }

    // Marks the first sprite's image so that a step that draws nothing shows as -1.
    void Unmark() const { ImageOf(0)->SetColor({1, 1, 1, -1}); }
    // The frame the first sprite last showed since Unmark, or -1.
    int Drawn() const {
        const float a = ImageOf(0)->color().a;
        return a < 0 ? -1 : static_cast<int>(a * 256.0f + 0.5f) - 1;
    }
    // Steps the engine by one playback step and tells what was drawn in it.
    int StepAndSee() {
        Unmark();
        Engine::StepFrame(Step);
        return Drawn();
    }
};

}  // namespace SvgaTests
