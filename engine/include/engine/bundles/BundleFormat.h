#pragma once
// The asset bundle file format and the source forms of assets, as plain data.
//
// A bundle file is the magic "TVAB", the format version as a 32-bit little-endian number, then
// one zlib stream holding the bundle's protobuf message (engine/proto/bundle.proto): named,
// typed assets in order, and the name of the main asset (none when empty). Everything here is
// plain data, so reading runs on any thread; AssetBundle makes the engine objects from it on
// the main thread.
//
// The same asset kinds are written as source files for the bundle tool and the packaged
// resources. The kind is told by the file's suffix and the asset's name is the file's path
// relative to the source folder, with "/" separators, without that suffix:
//   .png .jpg .jpeg                  texture   ("ui/icon.png" is the texture "ui/icon")
//   .txt .bytes .json .xml .csv      text
//   .wav                             sound
//   .sprite.txtpb .shader.txtpb .material.txtpb .clip.txtpb .mesh.txtpb .template.txtpb
//   .tree.txtpb .controller.txtpb    the message of that kind in protobuf text format
//                                    ("ui/panel.template.txtpb" is the template "ui/panel")
// Asset names are data: they are looked up, never used as file paths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/Codecs.h"
#include "engine/assets/Material.h"
#include "engine/core/Vector.h"

namespace Engine {

// The kinds of asset, in the order of BundleAsset::Data's alternatives.
enum class AssetKind : std::uint8_t {
    Text,                // TextAsset
    Texture,             // Texture2D
    Sprite,              // Sprite
    Shader,              // Shader
    Material,            // Material
    Sound,               // AudioClip
    AnimationClip,       // AnimationClip
    Mesh,                // Mesh
    Template,            // ObjectTemplate
    BehaviorTree,        // BehaviorTreeAssetBase (the application's subclass)
    AnimatorController,  // RuntimeAnimatorController
};

inline constexpr AssetKind AllAssetKinds[] = {
    // clang-format off
    AssetKind::Text,     AssetKind::Texture,  AssetKind::Sprite,        AssetKind::Shader,
    AssetKind::Material, AssetKind::Sound,    AssetKind::AnimationClip, AssetKind::Mesh,
    AssetKind::Template, AssetKind::BehaviorTree, AssetKind::AnimatorController,
};
// clang-format on

// Whether an asset of that kind can be a T (the kind's class and T are related), as
// AssetKindMayBe<Texture>(AssetKind::Texture) and AssetKindMayBe<Object>(any kind) are.
template <class T>
bool AssetKindMayBe(AssetKind kind);

// "text", "texture", "sprite", "shader", "material", "sound", "clip", "mesh", "template",
// "tree", "controller": the kind's word in source suffixes and listings.
std::string_view AssetKindName(AssetKind kind);
std::optional<AssetKind> AssetKindFromName(std::string_view name);

// The source file suffixes of a kind, the preferred one first (".png" for textures,
// ".material.txtpb" for materials).
std::span<const std::string_view> SourceSuffixes(AssetKind kind);

struct SourceName {
    std::string name;
    AssetKind kind;
};
// The asset a source file stands for, from its path relative to the source folder ("/" or the
// platform's separators); none for a file of no known kind or with nothing before the suffix.
std::optional<SourceName> ClassifySourcePath(std::string_view relativePath);

namespace AssetData {

struct Text {
    Bytes bytes;
};
struct Texture {
    Bytes encoded;                 // PNG or JPEG
    std::optional<Image> decoded;  // filled by the reader when it decodes
};
struct Sprite {
    std::string texture;           // asset name
    std::optional<Rect> rect;      // none: the whole texture
    std::optional<Vector2> pivot;  // pixels from the rectangle's lower left corner; none: its centre
    float pixelsPerUnit = 100;
    std::uint32_t extrude = 0;
    SpriteMeshType meshType = SpriteMeshType::Tight;
};
// A shader default or material value; a texture is named by its asset name ("" for none).
using Value = std::variant<std::monostate, float, int, Color, Vector4, std::string, Matrix4x4>;
struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    Value defaultValue;
    float rangeMin = 0, rangeMax = 1;
};
struct Shader {
    std::vector<ShaderProperty> properties;
};
struct MaterialProperty {
    std::string name;
    Value value;
    std::optional<Vector2> textureScale, textureOffset;
};
struct Material {
    std::string shader;
    std::vector<MaterialProperty> properties;
};
struct Sound {
    Bytes wav;
    std::optional<Engine::Sound> decoded;  // filled by the reader when it decodes
};
struct AnimationClip {
    float length = 0;
    float frameRate = 30;
    bool loop = false;
};
struct Mesh {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int> triangles;
};
struct TemplateNode {
    std::string name;  // "" as in the source: see bundle.proto
    bool active = true;
    bool isStatic = false;
    Vector3 position;
    Vector3 scale = Vector3::One();
    bool hasRenderer = false;
    std::vector<std::string> rendererMaterials;
    bool hasProjector = false;
    std::string projectorMaterial;
    bool hasAnimator = false;
    std::string animatorController;
    std::vector<TemplateNode> children;
};
struct Template {
    TemplateNode root;
};
struct BehaviorTree {
    std::string data;
};
struct AnimatorController {};

}  // namespace AssetData

struct BundleAsset {
    using Data = std::variant<AssetData::Text, AssetData::Texture, AssetData::Sprite, AssetData::Shader,
                              AssetData::Material, AssetData::Sound, AssetData::AnimationClip, AssetData::Mesh,
                              AssetData::Template, AssetData::BehaviorTree, AssetData::AnimatorController>;
    std::string name;
    Data data;
    std::size_t size = 0;  // bytes the asset takes in the bundle's message (set by the reader)

    AssetKind kind() const { return static_cast<AssetKind>(data.index()); }
};

struct BundleContents {
    std::string mainAsset;  // "" for none
    std::vector<BundleAsset> assets;
};

inline constexpr char BundleMagic[4] = {'T', 'V', 'A', 'B'};
inline constexpr std::uint32_t BundleFormatVersion = 1;

// What the reader takes in from a bundle, which may come from a server. The defaults suit a
// mobile client: its largest bundles are a few tens of MiB inflated, and the operating system
// ends an app that takes much more than 1 GiB on a phone of 2 to 4 GiB, so a bundle that
// inflates past 256 MiB is refused rather than ending the game. The message is parsed one
// asset at a time as it inflates, and the limits are checked before an asset's plain data is
// made; the data of texts, pictures and sounds goes straight into its buffer. The reader's
// peak is thus about the parsed assets (at most maxParsedBytes) and the message of the one
// asset being read, never the whole inflated message besides (decoded pictures and sounds
// come on top when `decode` is set).
struct BundleReadOptions {
    static constexpr std::size_t DefaultMaxMessageBytes = std::size_t{256} << 20;
    // The inflated message's limit plus room for the bookkeeping of many small assets.
    static constexpr std::size_t DefaultMaxParsedBytes = DefaultMaxMessageBytes + (std::size_t{64} << 20);
    // Far more than a bundle of a game holds (hundreds to a few thousand), few enough that the
    // assets' bookkeeping stays within some tens of MiB.
    static constexpr std::size_t DefaultMaxAssets = 65536;

    // clang-format off
    bool decode = true;                                    // decode textures and sounds (else `decoded` stays empty)
    ImageLimits imageLimits;                               // for the textures' pictures, one by one
    // The textures' decoded pictures together (RGBA8 bytes) may not take more: a few hostile
    // headers that each pass imageLimits would otherwise add up to gigabytes. A picture that
    // would pass what is left of it does not decode, so the bundle does not read.
    std::uint64_t maxDecodedPictureBytes = std::uint64_t{512} << 20;
    // clang-format on
    std::size_t maxMessageBytes = DefaultMaxMessageBytes;  // the inflated message may not be larger
    std::size_t maxAssets = DefaultMaxAssets;              // the bundle may not hold more assets
    std::size_t maxParsedBytes = DefaultMaxParsedBytes;    // the parsed assets may not take more memory
};

// Reads the bytes of a bundle file. None, with the reason in *error, for bytes that are not a
// bundle of this format version: a wrong magic or version, a truncated or corrupt stream, a
// message that does not parse, values that break the format's rules (an asset without a name
// or kind, a matrix without 16 values, a mesh index out of range), a picture or sound that
// does not decode, or more than the options allow. Never throws for bad input.
std::optional<BundleContents> ReadBundle(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                         const BundleReadOptions& options = {});

// The bytes of a bundle file holding `contents` (see BundleWriter for the checks of a build).
Bytes WriteBundle(const BundleContents& contents);

// An asset of a kind with a text source (sprite, shader, material, clip, mesh, template, tree,
// controller) from its protobuf text; none with the reason ("line:column: message") otherwise.
std::optional<BundleAsset> ParseAssetSource(AssetKind kind, std::string name, std::string_view text,
                                            std::string* error = nullptr);

// Whether a kind is written as protobuf text in its source form.
bool HasTextSource(AssetKind kind);

template <class T>
bool AssetKindMayBe(AssetKind kind) {
    auto related = []<class C>(C*) { return std::is_base_of_v<T, C> || std::is_base_of_v<C, T>; };
    switch (kind) {
        case AssetKind::Text: return related(static_cast<TextAsset*>(nullptr));
        case AssetKind::Texture: return related(static_cast<Texture2D*>(nullptr));
        case AssetKind::Sprite: return related(static_cast<Sprite*>(nullptr));
        case AssetKind::Shader: return related(static_cast<Shader*>(nullptr));
        case AssetKind::Material: return related(static_cast<Material*>(nullptr));
        case AssetKind::Sound: return related(static_cast<AudioClip*>(nullptr));
        case AssetKind::AnimationClip: return related(static_cast<AnimationClip*>(nullptr));
        case AssetKind::Mesh: return related(static_cast<Mesh*>(nullptr));
        case AssetKind::Template: return related(static_cast<ObjectTemplate*>(nullptr));
        case AssetKind::BehaviorTree: return related(static_cast<BehaviorTreeAssetBase*>(nullptr));
        case AssetKind::AnimatorController: return related(static_cast<RuntimeAnimatorController*>(nullptr));
    }
    return false;
}

}  // namespace Engine
