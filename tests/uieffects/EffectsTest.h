#pragma once
// Shared pieces of the material-effect tests: a fixture that resets the engine around each test
// and builds a canvas with an image ("Graphic", its own material "Glow") carrying a
// GraphicMaterialOverride, property components on child objects, and a counter of the image's
// material rebuilds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "uieffects/GraphicMaterialOverride.h"
#include "uieffects/GraphicMaterialReplacer.h"
#include "uieffects/GraphicPropertyOverrides.h"

namespace EffectsTests {

// Counts the rebuilds of the graphic on its object and notes what it was given last.
class RebuildCounter : public Engine::Behaviour, public Engine::UI::IMaterialModifier {
public:
    Engine::Ref<Engine::Material> GetModifiedMaterial(const Engine::Ref<Engine::Material>& base) override {
        ++rebuilds;
        given = base;
        return base;
    }
    // The rebuilds since the last call.
    int Take() { return std::exchange(rebuilds, 0); }

    int rebuilds = 0;
    Engine::Ref<Engine::Material> given;
};

class EffectsTest : public testing::Test {
protected:
    Engine::TestScope engine;

    // A shader with a property of every kind the components set, at these defaults.
    static Engine::Ref<Engine::Shader> GlowShader(bool withStencil = true) {
        using Engine::ShaderPropertyType;
        std::vector<Engine::ShaderProperty> properties{
            {"_Color", ShaderPropertyType::Color, Engine::Color(1, 0, 0, 1)},
            {"_Value", ShaderPropertyType::Float, 0.5f},
            {"_Range", ShaderPropertyType::Range, 0.25f},
            {"_Count", ShaderPropertyType::Int, 3},
            {"_MainTex", ShaderPropertyType::Texture, Engine::Ref<Engine::Texture>()},
            {"_Offset", ShaderPropertyType::Vector, Engine::Vector4(1, 2, 3, 4)},
        };
        if (withStencil) properties.push_back({"_Stencil", ShaderPropertyType::Float, 0.0f});
        return Engine::Shader::Create(withStencil ? "Test/Glow" : "Test/GlowUnmasked", std::move(properties));
    }

    // Puts the engine in the editor's edit mode (before the components are added) or play mode.
    static void SetPlaying(bool playing) {
        Engine::ApplicationSettings settings = Engine::Application::settings();
        settings.platform = Engine::RuntimePlatform::WindowsEditor;
        settings.isPlaying = playing;
        Engine::Application::Configure(settings);
    }

    // A root canvas of the given size, its pivot at the lower left corner.
    static Engine::Ref<Engine::Canvas> MakeCanvas(Engine::Vector2 size) {
        auto go = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
        auto canvas = go->AddComponent<Engine::Canvas>();
        canvas->rectTransform()->SetPivot({0, 0});
        canvas->rectTransform()->SetSizeDelta(size);
        return canvas;
    }

    // An image under `parent`, its lower left corner at `position`, of `size`.
    static Engine::Ref<Engine::UI::Image> MakeImage(Engine::Transform* parent, const std::string& name,
                                                    Engine::Vector2 position = {0, 0},
                                                    Engine::Vector2 size = {10, 10}) {
        auto go = Engine::GameObject::Create<Engine::RectTransform>(name);
        go->transform()->SetParent(parent, false);
        auto image = go->AddComponent<Engine::UI::Image>();
        auto* rt = image->rectTransform();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(position);
        return image;
    }

    // A component T on a new child object of `parent`, setting `property`.
    template <class T>
    static Engine::Ref<T> AddProperty(Engine::Transform* parent, const std::string& property,
                                      const std::string& name = "Child") {
        auto go = Engine::GameObject::Create(name);
        go->transform()->SetParent(parent, false);
        auto component = go->AddComponent<T>();
        component->SetPropertyName(property);
        return component;
    }

    // Builds the canvas, the image and its override (call after SetPlaying, when a test wants a mode).
    void Build() {
        canvas = MakeCanvas({20, 20});
        glow = Engine::Material::Create(GlowShader(), "Glow");
        image = MakeImage(canvas->transform(), "Graphic", {5, 5});
        image->SetMaterial(glow);
        effect = image->gameObject()->AddComponent<UIEffects::GraphicMaterialOverride>();
        counter = image->gameObject()->AddComponent<RebuildCounter>();
    }

    Engine::Transform* graphicObject() const { return image->transform(); }
    // What the image renders with now (its marked rebuild run first).
    Engine::Ref<Engine::Material> Rendered() const {
        Engine::UI::RebuildMarkedGraphics();
        return image->materialForRendering();
    }

    Engine::Ref<Engine::Canvas> canvas;
    Engine::Ref<Engine::Material> glow;
    Engine::Ref<Engine::UI::Image> image;
    Engine::Ref<UIEffects::GraphicMaterialOverride> effect;
    Engine::Ref<RebuildCounter> counter;
};

}  // namespace EffectsTests
