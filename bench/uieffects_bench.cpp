// The per-frame cost of the material property overrides against the same work done by hand.
//
// A canvas of 250 images, each with a GraphicMaterialOverride and four colour property
// components on four children (1,000 components); every frame 100 of them (10%) get a new value
// written straight into their field, as the editor or an animation writes it, and the frame
// runs: the late-frame change check of all 1,000, then the rebuild of the 100 marked graphics
// (their buffered copies refilled from the shared material and written by their components).
// The reference is a plain loop over plain records doing the same comparisons, the same
// property copies into the same kind of engine materials and the same writes. The program
// prints the ratio (goal: at most 2).

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "uieffects/GraphicMaterialOverride.h"
#include "uieffects/GraphicPropertyOverrides.h"

namespace {

using namespace Engine;
using namespace UIEffects;

constexpr int kGraphics = 250, kPerGraphic = 4, kComponents = kGraphics * kPerGraphic, kChangeEvery = 10;
const char* const kProperties[kPerGraphic] = {"_Color", "_Tint", "_Glow", "_Edge"};

Ref<Shader> EffectShader() {
    std::vector<ShaderProperty> properties{{"_MainTex", ShaderPropertyType::Texture, Ref<Texture>()},
                                           {"_Stencil", ShaderPropertyType::Float, 0.0f},
                                           {"_Strength", ShaderPropertyType::Range, 0.5f},
                                           {"_Offset", ShaderPropertyType::Vector, Vector4()}};
    for (const char* name : kProperties) properties.push_back({name, ShaderPropertyType::Color, Color::White()});
    return Shader::Create("Bench/Effect", std::move(properties));
}

// The value that component i holds in frame f: it changes in the frames where (i + f) % 10 == 0.
Color ValueOf(int component, int frame) {
    const int epoch = (frame + component) / kChangeEvery;
    return {static_cast<float>(epoch % 7) / 7.0f, static_cast<float>(component % 5) / 5.0f, 0.5f, 1};
}

// The components that change in frame f.
template <class F>
void ForChanged(int frame, F&& write) {
    for (int i = (kChangeEvery - frame % kChangeEvery) % kChangeEvery; i < kComponents; i += kChangeEvery) write(i);
}

void PropertyOverridesFrame(benchmark::State& state) {
    ResetForTests();
    auto canvasObject = GameObject::Create<RectTransform>("Canvas");
    auto canvas = canvasObject->AddComponent<Canvas>();
    canvas->rectTransform()->SetSizeDelta({1024, 768});
    auto shared = Material::Create(EffectShader(), "Glow");
    std::vector<Color*> values;
    for (int g = 0; g < kGraphics; ++g) {
        auto go = GameObject::Create<RectTransform>("Graphic" + std::to_string(g));
        go->transform()->SetParent(canvas->transform(), false);
        go->AddComponent<UI::Image>()->SetMaterial(shared);
        go->AddComponent<GraphicMaterialOverride>();
        for (int k = 0; k < kPerGraphic; ++k) {
            auto child = GameObject::Create("Property" + std::to_string(k));
            child->transform()->SetParent(go->transform(), false);
            auto component = child->AddComponent<GraphicPropertyOverrideColor>();
            component->SetPropertyName(kProperties[k]);
            values.push_back(std::get<Color*>(component->GetAnimatedValue("propertyValue")));
        }
    }
    int frame = 0;
    for (int i = 0; i < kComponents; ++i) *values[static_cast<size_t>(i)] = ValueOf(i, frame);
    StepFrames(2, 0.02);  // buffers made, first checks done
    for (auto _ : state) {
        ++frame;
        ForChanged(frame, [&](int i) { *values[static_cast<size_t>(i)] = ValueOf(i, frame); });
        StepFrame(0.02);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kComponents);
    ResetForTests();
}

void HandLoop(benchmark::State& state) {
    ResetForTests();
    struct Value {
        Color value, previous;
        bool seen = false;
        int graphic, id;
    };
    struct Graphic {
        Ref<Material> buffer;
        bool dirty = false;
    };
    auto shared = Material::Create(EffectShader(), "Glow");
    std::vector<Value> values;
    std::vector<Graphic> graphics;
    for (int g = 0; g < kGraphics; ++g) {
        graphics.push_back({Material::CreateCopy(*shared), false});
        for (int k = 0; k < kPerGraphic; ++k) values.push_back({{}, {}, false, g, PropertyToID(kProperties[k])});
    }
    auto run = [&] {
        for (Value& v : values)
            if (!v.seen || !(v.value == v.previous)) {
                v.previous = v.value;
                v.seen = true;
                graphics[static_cast<size_t>(v.graphic)].dirty = true;
            }
        for (size_t g = 0; g < graphics.size(); ++g) {
            if (!graphics[g].dirty) continue;
            graphics[g].dirty = false;
            Material& buffer = *graphics[g].buffer;
            buffer.CopyPropertiesFromMaterial(*shared);
            for (size_t k = 0; k < kPerGraphic; ++k) {
                const Value& v = values[g * kPerGraphic + k];
                buffer.SetColor(v.id, v.value);
            }
        }
    };
    int frame = 0;
    for (int i = 0; i < kComponents; ++i) values[static_cast<size_t>(i)].value = ValueOf(i, frame);
    run();
    for (auto _ : state) {
        ++frame;
        ForChanged(frame, [&](int i) { values[static_cast<size_t>(i)].value = ValueOf(i, frame); });
        run();
        benchmark::DoNotOptimize(graphics.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kComponents);
    ResetForTests();
}

BENCHMARK(PropertyOverridesFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(HandLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        BenchSupport::PrintRatio(t, "PropertyOverridesFrame", "HandLoop",
                                 "a frame of " + std::to_string(kComponents) + " property components on " +
                                     std::to_string(kGraphics) + " graphics, " + std::to_string(100 / kChangeEvery) +
                                     "% changing, against the hand loop",
                                 2);
    });
}
