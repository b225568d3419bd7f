#pragma once
// Shared pieces of the asset tests: pictures and sounds to decode, the source texts of a small
// bundle, a fixture bundle built with the engine's bundle writer, and a loop that runs frames
// until an operation is done.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/Engine.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Codecs.h"
#include "engine/assets/Material.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleWriter.h"

namespace AssetTests {

// A picture whose every pixel differs from its neighbours, so a swapped row or channel shows.
inline Engine::Image Pattern(int width, int height) {
    Engine::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(x * 40 + 7);
            p[1] = static_cast<std::uint8_t>(y * 30 + 11);
            p[2] = static_cast<std::uint8_t>((x + y) * 9);
            p[3] = static_cast<std::uint8_t>(255 - x - y);
        }
    return image;
}

inline constexpr std::uint8_t QuadrantColours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};

// Four flat 16x16 quadrants, one per JPEG block group: JPEG keeps their insides close to
// their colours (only the pixels next to a border blur).
inline Engine::Image Quadrants() {
    Engine::Image image;
    image.width = 32;
    image.height = 32;
    image.rgba.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const auto* c = QuadrantColours[(y / 16) * 2 + x / 16];
            auto* p = &image.rgba[static_cast<size_t>(y * 32 + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return image;
}

// 0.1 s of stereo at 8000 frames per second.
inline Engine::Sound Tone() {
    Engine::Sound sound;
    sound.channels = 2;
    sound.frequency = 8000;
    for (int i = 0; i < 800; ++i) {
        sound.samples.push_back(static_cast<float>((i % 50) - 25) / 50.0f);
        sound.samples.push_back(0.25f);
    }
    return sound;
}

inline std::string AsText(const Engine::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The source texts of the fixture bundle's assets that are written in protobuf text.
inline constexpr const char* GlowShader = R"(
property { name: "_MainTex" type: TEXTURE }
property { name: "_Color" type: COLOR default_value { color { r: 1 g: 0.5 b: 0.25 a: 1 } } }
property { name: "_Strength" type: RANGE range_min: 0 range_max: 4 default_value { float_value: 1.5 } }
property { name: "_Steps" type: INT default_value { int_value: 3 } }
)";
inline constexpr const char* GlowMaterial = R"(
shader: "UI/Glow"
property { name: "_MainTex" value { texture: "ui/icon" } texture_scale { x: 2 y: 3 } texture_offset { x: 0.5 y: 0.25 } }
property { name: "_Strength" value { float_value: 2.5 } }
property { name: "_Offset" value { vector { x: 1 y: 2 z: 3 w: 4 } } }
)";
inline constexpr const char* PlainMaterial =
    R"(shader: "App/Registered" property { name: "_Steps" value { int_value: 7 } })";
inline constexpr const char* OrphanMaterial = R"(shader: "Nobody/Has")";
inline constexpr const char* IconSprite = R"(
texture: "ui/icon"
rect { x: 1 y: 1 width: 3 height: 2 }
pixels_per_unit: 50
mesh_type: FULL_RECT
)";
inline constexpr const char* PanelTemplate = R"(
root {
  renderer { material: "ui/glow" material: "" }
  child { name: "Shadow" position { x: 1 y: 2 z: 3 } projector { material: "ui/plain" } }
  child { name: "Spinner" active: false scale { x: 2 y: 2 z: 2 } animator { controller: "fx/spin" } }
  child { name: "Idle" animator { } }
}
)";
inline constexpr const char* SpinClip = R"(length: 1.5 frame_rate: 24 loop: true)";
inline constexpr const char* QuadMesh = R"(
vertex { x: 0 y: 0 } vertex { x: 1 y: 0 } vertex { x: 1 y: 1 }
uv { x: 0 y: 0 } uv { x: 1 y: 0 } uv { x: 1 y: 1 }
triangle: [0, 1, 2]
)";
inline constexpr const char* MapTree = R"(data: "<tree root=\"Sequence\"/>")";

// The fixture bundle, in this order: texture "ui/icon" (6x4 PNG), texture "ui/photo" (JPEG of
// the quadrants), sprite "ui/icon", shader "UI/Glow", materials "ui/glow", "ui/plain" and
// "ui/orphan", text "cfg/units", sound "audio/click", clip "fx/spin", controller "fx/spin",
// mesh "fx/quad", template "ui/panel" (the main asset), tree "bdt/map1".
inline Engine::BundleWriter FixtureWriter() {
    using Engine::AssetKind;
    Engine::BundleWriter w;
    w.AddTexture("ui/icon", Pattern(6, 4));
    w.AddTexture("ui/photo", Engine::EncodeJpeg(Quadrants(), 95));
    w.AddSource(AssetKind::Sprite, "ui/icon", IconSprite);
    w.AddSource(AssetKind::Shader, "UI/Glow", GlowShader);
    w.AddSource(AssetKind::Material, "ui/glow", GlowMaterial);
    w.AddSource(AssetKind::Material, "ui/plain", PlainMaterial);
    w.AddSource(AssetKind::Material, "ui/orphan", OrphanMaterial);
    w.AddText("cfg/units", "{\"units\": 3}");
    w.AddSound("audio/click", Tone());
    w.AddSource(AssetKind::AnimationClip, "fx/spin", SpinClip);
    w.AddSource(AssetKind::AnimatorController, "fx/spin", "");
    w.AddSource(AssetKind::Mesh, "fx/quad", QuadMesh);
    w.AddSource(AssetKind::Template, "ui/panel", PanelTemplate);
    w.AddSource(AssetKind::BehaviorTree, "bdt/map1", MapTree);
    w.SetMainAsset("ui/panel");
    return w;
}

inline std::vector<std::string> FixtureNames() {
    // clang-format off
    return {"ui/icon",   "ui/photo",    "ui/icon", "UI/Glow", "ui/glow",  "ui/plain", "ui/orphan",
            "cfg/units", "audio/click", "fx/spin", "fx/spin", "fx/quad",  "ui/panel", "bdt/map1"};
    // clang-format on
}

// The application's tree class, as the resource module defines it.
class GameTree final : public Engine::BehaviorTreeAssetBase {
public:
    explicit GameTree(std::string name) : BehaviorTreeAssetBase(std::move(name)) {}
};

// Runs frames until the operation is done. The bound only keeps a broken test from hanging;
// no test depends on how long it takes.
template <class Op>
void RunUntilDone(const Op& op, int maxFrames = 500000) {
    for (int i = 0; i < maxFrames && !op->isDone(); ++i) {
        Engine::StepFrame(1.0 / 60);
        if (!op->isDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(op->isDone()) << "the operation did not end";
}

// Writes the fixture's assets as source files, through write(relative path, content): the
// folder the bundle tool reads and the packaged resources have the same form.
template <class Write>
void WriteAssetSources(Write&& write) {
    write("ui/icon.png", AsText(Engine::EncodePng(Pattern(6, 4))));
    write("ui/photo.jpg", AsText(Engine::EncodeJpeg(Quadrants(), 95)));
    write("ui/icon.sprite.txtpb", IconSprite);
    write("UI/Glow.shader.txtpb", GlowShader);
    write("ui/glow.material.txtpb", GlowMaterial);
    write("ui/plain.material.txtpb", PlainMaterial);
    write("cfg/units.json", "{\"units\": 3}");
    write("audio/click.wav", AsText(Engine::EncodeWav16(Tone())));
    write("fx/spin.clip.txtpb", SpinClip);
    write("fx/spin.controller.txtpb", "");
    write("ui/panel.template.txtpb", PanelTemplate);
    write("bdt/map1.tree.txtpb", MapTree);
}

class AssetTest : public testing::Test {
protected:
    AssetTest() {
        Engine::Shader::ClearRegistry();
        Engine::BehaviorTreeAssetBase::SetFactory({});
    }
    ~AssetTest() override {
        Engine::ThreadPool::Default().WaitIdle();
        Engine::Shader::ClearRegistry();
        Engine::BehaviorTreeAssetBase::SetFactory({});
    }

    Engine::TestScope engine;
    TestSupport::TempDir dir;
};

}  // namespace AssetTests
