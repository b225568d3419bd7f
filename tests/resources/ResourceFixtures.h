#pragma once
// Small content fixtures for the loading-road tests, written with the engine's bundle writer.

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "engine/assets/Codecs.h"
#include "engine/bundles/BundleWriter.h"

namespace ResourceFixtures {

inline Engine::Image Picture(int w, int h) {
    Engine::Image image{w, h, {}};
    for (int i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {10, 20, 30, 255});
    return image;
}

// A bundle holding one template named `templateName` (and nothing else when empty) with a
// text asset, and `main` as its main asset when given.
inline void WriteBundle(const std::string& file, const std::string& templateName, const std::string& main = {}) {
    Engine::BundleWriter writer;
    writer.AddText("notes", "n");
    if (!templateName.empty())
        writer.AddSource(Engine::AssetKind::Template, templateName,
                         "root { name: \"" + templateName + "\" child { name: \"c\" } }");
    if (!main.empty()) writer.SetMainAsset(main);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    writer.WriteFile(file);
}

}  // namespace ResourceFixtures
