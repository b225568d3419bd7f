/*
 * Makes the asset objects that the engine hands around and builds scene objects from templates.
 * Each static Create allocates through New, and bad arguments to textures and sprites throw
 * std::invalid_argument, while undecodable bytes are reported through return values. Changes to a
 * texture's pixels here also advance its revision, so the two must stay together. Behaviour trees
 * come from one replaceable factory shared by the whole program. Instantiating a template walks
 * its node tree recursively and leaves the template unchanged.
 */
#include "engine/assets/Assets.h"

#include <stdexcept>

#include "engine/core/Transform.h"
#include "engine/services/Log.h"

namespace Engine {

// ---- TextAsset ----

TextAsset::TextAsset(std::string name, Bytes bytes) : Object(std::move(name)), _text(bytes.begin(), bytes.end()) {}

// The bytes become the text one for one, with no check or conversion of their encoding.
Ref<TextAsset> TextAsset::Create(std::string name, Bytes bytes) {
    return New<TextAsset>(std::move(name), std::move(bytes));
}

// ---- Texture2D ----

Texture2D::Texture2D(int width, int height, std::string name) : Texture(std::move(name)) {
    // Checked before the casts below, which would turn a negative size into a huge one.
    if (width < 0 || height < 0) throw std::invalid_argument("Texture2D: negative size");
    _image.width = width;
    _image.height = height;
    // Four bytes per pixel, all zero, so a new texture is transparent black. The factors are
    // widened before multiplying because the product can exceed an int: 32768 * 32768 * 4 is 2^32.
    _image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

Ref<Texture2D> Texture2D::Create(int width, int height, std::string name) {
    return New<Texture2D>(width, height, std::move(name));
}

Color32 Texture2D::GetPixel(int x, int y) const {
    // Outside the picture the answer is a default Color32 rather than an error; a 0 by 0 texture
    // answers this way everywhere.
    if (x < 0 || y < 0 || x >= _image.width || y >= _image.height) return {};
    // Rows are stored one after another, four bytes to a pixel: in a texture 4 wide, pixel (1, 2)
    // starts at byte (2 * 4 + 1) * 4 = 36. SetPixel must use the same formula.
    const auto* p =
        &_image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(_image.width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
    // A write outside the picture is dropped and leaves the revision as it was.
    if (x < 0 || y < 0 || x >= _image.width || y >= _image.height) return;
    auto* p = &_image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(_image.width) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
    // Moves on every write, even one that stores the same colour, so a reader that remembers the
    // number can tell its copy may be stale.
    ++_revision;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, std::string* error) {
    return LoadImage(bytes, ImageLimits{}, error);
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits, std::string* error) {
    std::string reason;
    // Decoded into a separate value first, so on failure the old picture and revision are kept.
    auto decoded = DecodeImage(bytes, limits, &reason);
    if (!decoded) {
        // Logged whether or not the caller asked for the reason; `error` is written only on
        // failure.
        Log::Warning("Texture2D.LoadImage: " + reason, this);
        if (error) *error = reason;
        return false;
    }
    _image = std::move(*decoded);
    ++_revision;
    return true;
}

// ---- Sprite ----

Sprite::Sprite(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, std::uint32_t extrude,
               SpriteMeshType meshType)
    : Object(texture ? texture->name() : std::string()),
      _texture(std::move(texture)),
      _rect(rect),
      _pivot(pivot),
      _pixelsPerUnit(pixelsPerUnit),
      _extrude(extrude),
      _meshType(meshType) {}

// Checks the arguments in order, since the rectangle test needs the texture's size. The pivot is
// not checked and may lie outside the rectangle.
Ref<Sprite> Sprite::Create(const Ref<Texture2D>& texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                           std::uint32_t extrude, SpriteMeshType meshType) {
    if (!texture) throw std::invalid_argument("Sprite.Create: no texture");
    // A rectangle may end exactly on the edge and may be empty: in a texture 64 wide, x 32 with
    // width 32 passes and width 33 throws.
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 ||
        rect.x + rect.width > static_cast<float>(texture->width()) ||
        rect.y + rect.height > static_cast<float>(texture->height()))
        throw std::invalid_argument("Sprite.Create: the rectangle lies outside the texture");
    if (pixelsPerUnit <= 0) throw std::invalid_argument("Sprite.Create: pixels per unit must be positive");
    // The constructor names the sprite after its texture; a caller wanting another name sets it
    // afterwards, as MakeAsset does.
    return New<Sprite>(texture, rect, pivot, pixelsPerUnit, extrude, meshType);
}

// ---- AudioClip, AnimationClip, Mesh ----

AudioClip::AudioClip(std::string name, Sound sound) : Object(std::move(name)), _sound(std::move(sound)) {}

Ref<AudioClip> AudioClip::Create(std::string name, Sound sound) {
    return New<AudioClip>(std::move(name), std::move(sound));
}

// Returns none when the bytes do not decode. Unlike Texture2D::LoadImage it logs nothing itself,
// so the caller has to report the failure.
Ref<AudioClip> AudioClip::FromWav(std::string name, std::span<const std::uint8_t> bytes, std::string* error) {
    auto sound = DecodeWav(bytes, error);
    if (!sound) return {};
    return Create(std::move(name), std::move(*sound));
}

AnimationClip::AnimationClip(std::string name, float length, float frameRate, bool loop)
    : Object(std::move(name)), _length(length), _frameRate(frameRate), _loop(loop) {}

Ref<AnimationClip> AnimationClip::Create(std::string name, float length, float frameRate, bool loop) {
    return New<AnimationClip>(std::move(name), length, frameRate, loop);
}

Ref<Mesh> Mesh::Create(std::string name) { return New<Mesh>(std::move(name)); }

// ---- BehaviorTreeAssetBase ----

namespace {
// A static inside the function is made on first use, so a factory can be set even while other
// static objects are being initialised.
BehaviorTreeAssetBase::Factory& TreeFactory() {
    static BehaviorTreeAssetBase::Factory factory;  // main thread only
    return factory;
}
}  // namespace

// Replaces the previous factory for trees made from now on; an empty one brings back
// PlainBehaviorTreeAsset.
void BehaviorTreeAssetBase::SetFactory(Factory factory) { TreeFactory() = std::move(factory); }

// The factory is given only the name. Name and data are set on its result afterwards, so they
// replace whatever the factory put there, and `name` may be moved from only after the factory has
// used it.
Ref<BehaviorTreeAssetBase> BehaviorTreeAssetBase::Create(std::string name, std::string data) {
    Ref<BehaviorTreeAssetBase> tree;
    if (const auto& factory = TreeFactory())
        tree = factory(name);
    else
        tree = New<PlainBehaviorTreeAsset>(name);
    if (!tree) return {};
    tree->SetName(std::move(name));
    tree->SetData(std::move(data));
    return tree;
}

// ---- ObjectTemplate ----

ObjectTemplate::ObjectTemplate(TemplateNode root) : Object(root.name), _root(std::move(root)) {}

// The template takes its name from the root node, which is read before the node is moved into
// place because the base class is initialised first.
Ref<ObjectTemplate> ObjectTemplate::Create(TemplateNode root) { return New<ObjectTemplate>(std::move(root)); }

namespace {

// Builds one node, then its children under it in stored order, and returns the node's object. A
// null parent leaves the object without one, which happens only for the root.
Ref<GameObject> Build(const TemplateNode& node, Transform* parent) {
    auto object = GameObject::Create(node.name);
    // Parented before the local position and scale are set, so those values are read in the
    // parent's space.
    if (parent) object->transform()->SetParent(parent, false);
    object->transform()->SetLocalPosition(node.localPosition);
    object->transform()->SetLocalScale(node.localScale);
    object->SetStatic(node.isStatic);
    // The list is copied but its materials are shared, so instances of one template refer to the
    // same material objects.
    if (node.hasRenderer) object->AddComponent<MeshRenderer>()->sharedMaterials = node.rendererMaterials;
    if (node.hasProjector) object->AddComponent<Projector>()->material = node.projectorMaterial;
    if (node.hasAnimator) object->AddComponent<Animator>()->runtimeAnimatorController = node.animatorController;
    for (const auto& child : node.children) Build(child, object->transform());
    // Activity last, so the children's components wake with the tree as it will stand.
    if (!node.active) object->SetActive(false);
    return object;
}

}  // namespace

Ref<GameObject> ObjectTemplate::Instantiate(Transform* parent) const { return Build(_root, parent); }

}  // namespace Engine
