/*
 * Loads an asset by its path in the resources folder, without a file suffix, and keeps the made
 * object so that later calls return the same one. Load checks the path, looks in the cache, tries
 * the suffixes of the wanted kind, reads the source and has MakeAsset build the object. MakeAsset
 * is given a resolver that finds referenced assets by calling Load again, so one call may load and
 * cache several. Both caches are shared by all calls and are emptied by ClearCache.
 */
#include "engine/assets/Resources.h"

#include <filesystem>
#include <string>
#include <unordered_map>

#include "assets/AssetMaker.h"
#include "engine/core/Application.h"
#include "engine/services/Log.h"
#include "services/Files.h"

namespace Engine {

namespace {

struct ResourceCache {
    // Main thread only, like the objects. Keyed by folder, path and kind.
    std::unordered_map<std::string, Ref<Object>> objects;
    std::unordered_map<std::string, Ref<Shader>> madeShaders;  // shaders nobody had, by folder and name
};

ResourceCache& Cache() {
    static ResourceCache cache;
    return cache;
}

// A relative path of plain segments: nothing absolute, no "." or ".." segment, no empty
// segment, no backslash or NUL, so that it cannot reach outside the resources folder.
bool SafePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // Runs once more when the path ends in a slash, as start then equals the size: "a/" yields "a"
    // and then an empty segment, which is refused. "a/b" ends with start at 4, past its size of 3.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// The NUL separators keep the parts apart, which works because SafePath admits no NUL in a path.
// The last character stands for the kind, 'a' for 0 and 'c' for 2, so one path can be cached once
// for each kind.
std::string Key(const std::string& folder, std::string_view path, AssetKind kind) {
    std::string key = folder;
    key.push_back('\0');
    key.append(path);
    key.push_back('\0');
    key.push_back(static_cast<char>('a' + static_cast<int>(kind)));
    return key;
}

class ResourceResolver final : public detail::AssetResolver {
public:
    explicit ResourceResolver(std::string folder) : _folder(std::move(folder)) {}

    Ref<Texture2D> FindTexture(const std::string& name) override {
        return RefCast<Texture2D>(Resources::Load(name, AssetKind::Texture));
    }
    Ref<Material> FindMaterial(const std::string& name) override {
        return RefCast<Material>(Resources::Load(name, AssetKind::Material));
    }
    Ref<RuntimeAnimatorController> FindController(const std::string& name) override {
        return RefCast<RuntimeAnimatorController>(Resources::Load(name, AssetKind::AnimatorController));
    }
    // Tries a shader source in the resources folder, then the registered and built-in shaders, and
    // last makes one from the name alone, so a material still gets a shader.
    Ref<Shader> FindShader(const std::string& name) override {
        // Checked first because Load would warn about a name that is no path, and a registered
        // shader may have such a name.
        if (SafePath(name))
            if (auto own = RefCast<Shader>(Resources::Load(name, AssetKind::Shader))) return own;
        if (auto registered = Shader::Find(name)) return registered;
        auto& made = Cache().madeShaders[_folder + '\0' + name];
        // Also true when the shader made earlier has been destroyed; it is then made again.
        if (!made) made = Shader::Create(name);
        return made;
    }

private:
    std::string _folder;
};

// The asset data of the source file, or none (with a warning for a file that does not read).
std::optional<BundleAsset> ReadSource(const std::string& file, std::string_view path, AssetKind kind) {
    std::string why;
    auto bytes = detail::ReadWholeFile(file, &why);
    if (!bytes) {
        Log::Warning("Resources: " + why);
        return std::nullopt;
    }
    BundleAsset asset;
    asset.name = std::string(path);
    // Text, textures and sounds keep the file's bytes as they are; the other kinds are parsed from
    // text, which can fail.
    switch (kind) {
        case AssetKind::Text: asset.data = AssetData::Text{std::move(*bytes)}; break;
        case AssetKind::Texture: asset.data = AssetData::Texture{std::move(*bytes), std::nullopt}; break;
        case AssetKind::Sound: asset.data = AssetData::Sound{std::move(*bytes), std::nullopt}; break;
        default: {
            auto parsed = ParseAssetSource(
                kind, asset.name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &why);
            if (!parsed) {
                Log::Warning("Resources: " + file + ": " + why);
                return std::nullopt;
            }
            return parsed;
        }
    }
    return asset;
}

}  // namespace

Ref<Object> Resources::Load(std::string_view path, AssetKind kind) {
    if (!SafePath(path)) {
        // An empty path counts as no asset and gives none without a warning.
        if (!path.empty())
            Log::Warning("Resources: \"" + std::string(path) + "\" is not a path inside the resources folder");
        return {};
    }
    const std::string folder = Application::resourcesPath();
    const std::string key = Key(folder, path, kind);
    auto& objects = Cache().objects;
    if (auto it = objects.find(key); it != objects.end()) {
        if (it->second) return it->second;
        // The object was destroyed while its entry remained; drop the entry and load from the file
        // again.
        objects.erase(it);
    }
    const std::filesystem::path base = std::filesystem::path(folder) / std::string(path);
    for (std::string_view suffix : SourceSuffixes(kind)) {
        std::filesystem::path file = base;
        // Appends to the file name and replaces nothing, so a dot in the path survives: "v1.2"
        // with ".png" gives "v1.2.png".
        file += std::string(suffix);
        // With an error code the file test reports a failure as false rather than throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        auto asset = ReadSource(file.string(), path, kind);
        // The first file that exists decides: if it cannot be read, the remaining suffixes are not
        // tried.
        if (!asset) return {};
        ResourceResolver resolver(folder);
        auto object = detail::MakeAsset(*asset, resolver, "Resources \"" + std::string(path) + "\"");
        // Only a made object is stored, so a failed load is tried again on the next call.
        if (object) Cache().objects[key] = object;
        return object;
    }
    return {};
}

// Drops the cache's references, so the next Load reads the files again. Shaders registered with
// Shader::Register are not touched.
void Resources::ClearCache() {
    Cache().objects.clear();
    Cache().madeShaders.clear();
}

}  // namespace Engine
