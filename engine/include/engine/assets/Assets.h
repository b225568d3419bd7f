#pragma once
// Asset kinds: texts, textures, sprites, sound and animation clips, meshes, the behaviour-tree
// asset base, and scene-object templates with the renderer, projector and animator components
// that they instantiate. Every asset is an engine object (see Object.h). Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/Codecs.h"
#include "engine/assets/Material.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Vector.h"

namespace Engine {

using Bytes = std::vector<std::uint8_t>;

// Text and raw bytes; the text is the bytes read as UTF-8.
class TextAsset final : public Object {
public:
    static Ref<TextAsset> Create(std::string name, Bytes bytes);
    const std::string& text() const { return _text; }
    std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(_text.data()), _text.size()};
    }
    TextAsset(std::string name, Bytes bytes);

private:
    std::string _text;  // holds the bytes as they are
};

// The base of every texture kind.
class Texture : public Object {
public:
    virtual int width() const = 0;
    virtual int height() const = 0;

protected:
    using Object::Object;
};

// An RGBA8 picture, rows from the top down.
class Texture2D final : public Texture {
public:
    static Ref<Texture2D> Create(int width, int height, std::string name = {});
    int width() const override { return _image.width; }
    int height() const override { return _image.height; }
    const Image& image() const { return _image; }
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 c);
    void SetImage(Image image) {
        _image = std::move(image);
        ++_revision;
    }
    // Grows with every change of the pixels (SetPixel, SetImage, LoadImage), so that copies of
    // them (the renderer's) know when to refresh.
    std::uint64_t revision() const { return _revision; }

    // Decodes PNG or JPEG bytes into this texture, resizing it. On bytes that do not decode
    // the texture stays as it was, a warning is logged and false comes back (with the reason
    // in *error when given).
    bool LoadImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    // The same within the caller's limits (Codecs.h) instead of the decoders' own.
    bool LoadImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string* error = nullptr);

    Texture2D(int width, int height, std::string name);

private:
    Image _image;
    std::uint64_t _revision = 0;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const Rect&) const = default;
};

enum class SpriteMeshType { FullRect, Tight };

// A rectangle of a texture with a pivot, as UI images show it.
class Sprite final : public Object {
public:
    static Ref<Sprite> Create(const Ref<Texture2D>& texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100,
                              std::uint32_t extrude = 0, SpriteMeshType meshType = SpriteMeshType::Tight);
    Ref<Texture2D> texture() const { return _texture; }
    Rect rect() const { return _rect; }
    Vector2 pivot() const { return _pivot; }  // in pixels from the rectangle's lower left corner
    float pixelsPerUnit() const { return _pixelsPerUnit; }
    std::uint32_t extrude() const { return _extrude; }
    SpriteMeshType meshType() const { return _meshType; }

    Sprite(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
           SpriteMeshType meshType);

private:
    Ref<Texture2D> _texture;
    Rect _rect;
    Vector2 _pivot;
    float _pixelsPerUnit;
    std::uint32_t _extrude;
    SpriteMeshType _meshType;
};

class AudioClip final : public Object {
public:
    static Ref<AudioClip> Create(std::string name, Sound sound);
    // A clip from WAV bytes, or none (with the reason in *error) when they do not decode.
    static Ref<AudioClip> FromWav(std::string name, std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    float length() const { return static_cast<float>(_sound.Length()); }
    int channels() const { return _sound.channels; }
    int frequency() const { return _sound.frequency; }
    std::size_t samples() const { return _sound.Frames(); }
    const Sound& sound() const { return _sound; }

    AudioClip(std::string name, Sound sound);

private:
    Sound _sound;
};

class AnimationClip final : public Object {
public:
    static Ref<AnimationClip> Create(std::string name, float length, float frameRate = 30, bool loop = false);
    float length() const { return _length; }
    float frameRate() const { return _frameRate; }
    bool isLooping() const { return _loop; }

    AnimationClip(std::string name, float length, float frameRate, bool loop);

private:
    float _length, _frameRate;
    bool _loop;
};

class Mesh final : public Object {
public:
    static Ref<Mesh> Create(std::string name = {});
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int> triangles;

    explicit Mesh(std::string name) : Object(std::move(name)) {}
};

// The abstract base of stand-alone behaviour-tree assets; the tree itself is the package's
// serialised data, kept as text.
//
// The application's tree class derives from it in a module the engine cannot name, so bundles
// and packaged resources make their trees through a factory that the application sets.
class BehaviorTreeAssetBase : public Object {
public:
    using Factory = std::function<Ref<BehaviorTreeAssetBase>(std::string name)>;

    // A tree asset made by the factory, named `name`, holding `data`; none when the factory
    // makes none.
    static Ref<BehaviorTreeAssetBase> Create(std::string name, std::string data);
    // Sets what Create makes. An empty function restores the default, which makes a
    // PlainBehaviorTreeAsset. Main thread.
    static void SetFactory(Factory factory);

    const std::string& data() const { return _data; }
    void SetData(std::string data) { _data = std::move(data); }

protected:
    using Object::Object;

private:
    std::string _data;
};

// The engine's own tree asset, made while the application has set no factory.
class PlainBehaviorTreeAsset final : public BehaviorTreeAssetBase {
public:
    explicit PlainBehaviorTreeAsset(std::string name) : BehaviorTreeAssetBase(std::move(name)) {}
};

// Draws a mesh with its shared materials (slots may be empty).
class Renderer : public Component {
public:
    std::vector<Ref<Material>> sharedMaterials;
    Ref<Material> sharedMaterial() const { return sharedMaterials.empty() ? Ref<Material>() : sharedMaterials.front(); }
};

class MeshRenderer final : public Renderer {};

class Projector final : public Component {
public:
    Ref<Material> material;
};

// Plays animation; its controller is the state machine that drives it (none: it plays nothing).
class RuntimeAnimatorController final : public Object {
public:
    explicit RuntimeAnimatorController(std::string name) : Object(std::move(name)) {}
};

class Animator final : public Component {
public:
    Ref<RuntimeAnimatorController> runtimeAnimatorController;
};

// One object of a template: its transform, active flag, components and children.
struct TemplateNode {
    std::string name = "GameObject";
    bool active = true;
    bool isStatic = false;
    Vector3 localPosition;
    Vector3 localScale = Vector3::One();
    bool hasRenderer = false;
    std::vector<Ref<Material>> rendererMaterials;
    bool hasProjector = false;
    Ref<Material> projectorMaterial;
    bool hasAnimator = false;
    Ref<RuntimeAnimatorController> animatorController;
    std::vector<TemplateNode> children;
};

// A scene-object template (what a bundle's scene objects are): instantiating it makes a new
// tree of scene objects with the template's components, sharing its materials.
class ObjectTemplate final : public Object {
public:
    static Ref<ObjectTemplate> Create(TemplateNode root);
    const TemplateNode& root() const { return _root; }
    TemplateNode& root() { return _root; }
    // The new tree's root, under `parent` when one is given.
    Ref<GameObject> Instantiate(Transform* parent = nullptr) const;

    explicit ObjectTemplate(TemplateNode root);

private:
    TemplateNode _root;
};

}  // namespace Engine
