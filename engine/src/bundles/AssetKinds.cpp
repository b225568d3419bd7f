// The asset kinds: their words, their source suffixes, and which source file stands for which
// asset.

#include "engine/bundles/BundleFormat.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Engine {

namespace {

// One row of the table below. The views point at string literals, which live as long as the
// program.
struct KindInfo {
    AssetKind kind;
    std::string_view name;
    std::vector<std::string_view> suffixes;
};

// Rows must stand in the order of the AssetKind values, because AssetKindName and SourceSuffixes
// use the kind as an index. A new kind needs its row at the matching place and a larger array
// size.
const std::array<KindInfo, 11>& Kinds() {
    static const std::array<KindInfo, 11> kinds = {{
        {AssetKind::Text, "text", {".txt", ".bytes", ".json", ".xml", ".csv"}},
        {AssetKind::Texture, "texture", {".png", ".jpg", ".jpeg"}},
        {AssetKind::Sprite, "sprite", {".sprite.txtpb"}},
        {AssetKind::Shader, "shader", {".shader.txtpb"}},
        {AssetKind::Material, "material", {".material.txtpb"}},
        {AssetKind::Sound, "sound", {".wav"}},
        {AssetKind::AnimationClip, "clip", {".clip.txtpb"}},
        {AssetKind::Mesh, "mesh", {".mesh.txtpb"}},
        {AssetKind::Template, "template", {".template.txtpb"}},
        {AssetKind::BehaviorTree, "tree", {".tree.txtpb"}},
        {AssetKind::AnimatorController, "controller", {".controller.txtpb"}},
    }};
    return kinds;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
            // Folds ASCII letters only, whatever the locale, so ".PNG" matches ".png".
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(a) == lower(b);
        });
}

}  // namespace

std::string_view AssetKindName(AssetKind kind) { return Kinds()[static_cast<size_t>(kind)].name; }

std::optional<AssetKind> AssetKindFromName(std::string_view name) {
    for (const auto& k : Kinds())
        if (k.name == name) return k.kind;
    return std::nullopt;
}

// The span points into the static table, so it stays valid after the call.
std::span<const std::string_view> SourceSuffixes(AssetKind kind) { return Kinds()[static_cast<size_t>(kind)].suffixes; }

// The three kinds refused here hold raw file bytes; the others are written as protobuf text, which
// ParseAssetSource reads.
bool HasTextSource(AssetKind kind) {
    return kind != AssetKind::Text && kind != AssetKind::Texture && kind != AssetKind::Sound;
}

// "ui\Icon.PNG" becomes "ui/Icon.PNG"; ".png" matches with length 4, leaving "ui/Icon" as a
// texture.
std::optional<SourceName> ClassifySourcePath(std::string_view relativePath) {
    std::string path(relativePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    // The longest matching suffix decides, so "a.material.txtpb" is never taken for less.
    const KindInfo* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& k : Kinds())
        for (auto suffix : k.suffixes)
            if (suffix.size() > bestLength && EndsWithNoCase(path, suffix)) {
                best = &k;
                bestLength = suffix.size();
            }
    if (!best) return std::nullopt;
    path.resize(path.size() - bestLength);
    // A file that is nothing but a suffix, such as "ui/.png", has no name left and is no asset.
    if (path.empty() || path.back() == '/') return std::nullopt;
    return SourceName{std::move(path), best->kind};
}

}  // namespace Engine
