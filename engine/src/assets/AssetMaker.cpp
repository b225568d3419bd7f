/*
 * Turns the stored data of one asset into a live engine object. MakeAsset builds a short-lived
 * visitor over the asset and lets std::visit pick the overload for the kind of data held.
 * Overloads that refer to other assets look them up by name through the resolver, so the same code
 * serves every source of assets. Failures are logged under the source and asset name and end in an
 * empty reference rather than an exception from the sprite checks or the decoders' error results.
 * Decoded pictures and sounds are taken out of the data on the way, so the asset passed in is
 * changed.
 */
#include "assets/AssetMaker.h"

#include <exception>
#include <utility>

#include "engine/services/Log.h"

namespace Engine::detail {

namespace {

// Holds references and a string view, not copies, so it must not outlive the MakeAsset call that
// made it. std::visit needs an overload for each kind of data, all with the one return type
// Ref<Object>; a new kind needs its own overload here.
class Maker {
public:
    Maker(BundleAsset& asset, AssetResolver& resolver, std::string_view source)
        : _asset(asset), _resolver(resolver), _source(source) {}

    void Warn(const std::string& what) const {
        Log::Warning(std::string(_source) + ": " + std::string(AssetKindName(_asset.kind())) + " \"" + _asset.name +
                     "\": " + what);
    }

    // An empty name means "refers to nothing" and returns quietly, which also keeps the resolver's
    // promise that it never sees an empty name. A name that is not found is warned about once
    // here, so callers need not warn again.
    template <class R, class Find>
    R Resolve(const std::string& name, const char* kind, Find find) {
        if (name.empty()) return {};
        R found = find(name);
        if (!found) Warn(std::string("refers to the missing ") + kind + " \"" + name + "\"");
        return found;
    }
    Ref<Texture2D> Texture(const std::string& name) {
        return Resolve<Ref<Texture2D>>(name, "texture", [&](const std::string& n) { return _resolver.FindTexture(n); });
    }
    Ref<Material> MaterialNamed(const std::string& name) {
        return Resolve<Ref<Material>>(name, "material",
                                      [&](const std::string& n) { return _resolver.FindMaterial(n); });
    }
    Ref<RuntimeAnimatorController> Controller(const std::string& name) {
        return Resolve<Ref<RuntimeAnimatorController>>(
            name, "controller", [&](const std::string& n) { return _resolver.FindController(n); });
    }

    Ref<Object> operator()(AssetData::Text& t) { return TextAsset::Create(_asset.name, t.bytes); }

    Ref<Object> operator()(AssetData::Texture& t) {
        std::string why;
        std::optional<Image> image = std::move(t.decoded);
        // Moving out of an optional leaves it engaged with a moved-from picture. Without the
        // reset, a second call on the same data would take that husk instead of decoding the
        // encoded bytes again.
        t.decoded.reset();
        if (!image) image = DecodeImage(t.encoded, &why);
        if (!image) {
            Warn(why);
            return {};
        }
        // Starts at 0 by 0 so that no pixel buffer is filled only to be replaced; the size comes
        // with the image.
        auto texture = Texture2D::Create(0, 0, _asset.name);
        texture->SetImage(std::move(*image));
        return texture;
    }

    Ref<Object> operator()(AssetData::Sprite& s) {
        auto texture = Texture(s.texture);
        // Sprite::Create throws without a texture, and the default rectangle below reads the
        // texture's size, so the work ends here.
        if (!texture) return {};
        // Without a stored rectangle the sprite covers the whole texture, and without a stored
        // pivot it sits at the rectangle's centre, in pixels from its corner: a 64 by 32 texture
        // gives (0, 0, 64, 32) and pivot (32, 16).
        const Rect rect =
            s.rect.value_or(Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())});
        const Vector2 pivot = s.pivot.value_or(Vector2{rect.width / 2, rect.height / 2});
        // A rectangle outside the texture or a bad pixels-per-unit value makes Sprite::Create
        // throw. Catching it here turns bad data into a warning and an empty result, like the
        // other failures.
        try {
            auto sprite = Sprite::Create(texture, rect, pivot, s.pixelsPerUnit, s.extrude, s.meshType);
            sprite->SetName(_asset.name);
            return sprite;
        } catch (const std::invalid_argument& e) {
            Warn(e.what());
            return {};
        }
    }

    PropertyValue Value(const AssetData::Value& v) {
        struct Visitor {
            Maker& maker;
            // A property stored without a default gets the float 0, whatever its declared type.
            PropertyValue operator()(std::monostate) const { return 0.0f; }
            PropertyValue operator()(float f) const { return f; }
            PropertyValue operator()(int i) const { return i; }
            PropertyValue operator()(const Color& c) const { return c; }
            PropertyValue operator()(const Vector4& v) const { return v; }
            // The conversion to the base texture reference picks the texture alternative of
            // PropertyValue. A missing texture leaves that alternative in place, holding an empty
            // reference.
            PropertyValue operator()(const std::string& t) const { return Ref<Engine::Texture>(maker.Texture(t)); }
            PropertyValue operator()(const Matrix4x4& m) const { return m; }
        };
        return std::visit(Visitor{*this}, v);
    }

    Ref<Object> operator()(AssetData::Shader& s) {
        std::vector<ShaderProperty> properties;
        properties.reserve(s.properties.size());
        for (const auto& p : s.properties) {
            ShaderProperty q;
            q.name = p.name;
            q.type = p.type;
            q.defaultValue = Value(p.defaultValue);
            q.rangeMin = p.rangeMin;
            q.rangeMax = p.rangeMax;
            properties.push_back(std::move(q));
        }
        return Shader::Create(_asset.name, std::move(properties));
    }

    Ref<Object> operator()(AssetData::Material& m) {
        // An empty shader name gives a material without a shader. No check follows the lookup
        // because FindShader always answers with a shader.
        Ref<Shader> shader = m.shader.empty() ? Ref<Shader>() : _resolver.FindShader(m.shader);
        auto material = Material::Create(shader, _asset.name);
        for (const auto& p : m.properties) {
            const int id = PropertyToID(p.name);
            // The setter follows from the type of the stored value, not from what the shader
            // declares. A string is a texture name, and its scale and offset are set even when the
            // texture was not found; a value of none of these types sets nothing.
            if (const auto* t = std::get_if<std::string>(&p.value)) {
                material->SetTexture(id, Ref<Engine::Texture>(Texture(*t)));
                if (p.textureScale) material->SetTextureScale(id, *p.textureScale);
                if (p.textureOffset) material->SetTextureOffset(id, *p.textureOffset);
            } else if (const auto* f = std::get_if<float>(&p.value)) {
                material->SetFloat(id, *f);
            } else if (const auto* i = std::get_if<int>(&p.value)) {
                material->SetInt(id, *i);
            } else if (const auto* c = std::get_if<Color>(&p.value)) {
                material->SetColor(id, *c);
            } else if (const auto* v = std::get_if<Vector4>(&p.value)) {
                material->SetVector(id, *v);
            } else if (const auto* x = std::get_if<Matrix4x4>(&p.value)) {
                material->SetMatrix(id, *x);
            }
        }
        return material;
    }

    Ref<Object> operator()(AssetData::Sound& s) {
        std::string why;
        std::optional<Sound> sound = std::move(s.decoded);
        // Cleared for the same reason as a texture's decoded picture: the moved-from optional
        // would still count as present.
        s.decoded.reset();
        if (!sound) sound = DecodeWav(s.wav, &why);
        if (!sound) {
            Warn(why);
            return {};
        }
        return AudioClip::Create(_asset.name, std::move(*sound));
    }

    Ref<Object> operator()(AssetData::AnimationClip& c) {
        return AnimationClip::Create(_asset.name, c.length, c.frameRate, c.loop);
    }

    Ref<Object> operator()(AssetData::Mesh& m) {
        auto mesh = Mesh::Create(_asset.name);
        // The arrays are copied, so the data can make another mesh later.
        mesh->vertices = m.vertices;
        mesh->uv = m.uv;
        mesh->triangles = m.triangles;
        return mesh;
    }

    // Converts a node and everything below it, depth first. Only an unnamed root borrows a name,
    // the last part of the asset name: "units/tank" gives "tank", and a name without a slash is
    // used whole because npos + 1 wraps to 0. An unnamed child keeps TemplateNode's default name.
    TemplateNode Node(const AssetData::TemplateNode& n, bool root) {
        TemplateNode out;
        if (!n.name.empty())
            out.name = n.name;
        else if (root)
            out.name = _asset.name.substr(_asset.name.rfind('/') + 1);
        out.active = n.active;
        out.isStatic = n.isStatic;
        out.localPosition = n.position;
        out.localScale = n.scale;
        out.hasRenderer = n.hasRenderer;
        // A material that is not found still takes its slot as an empty reference, so later
        // materials keep their index.
        for (const auto& m : n.rendererMaterials) out.rendererMaterials.push_back(MaterialNamed(m));
        out.hasProjector = n.hasProjector;
        // Names are looked up only when the component is present, so a leftover name on a node
        // without it causes no warning.
        if (n.hasProjector) out.projectorMaterial = MaterialNamed(n.projectorMaterial);
        out.hasAnimator = n.hasAnimator;
        if (n.hasAnimator) out.animatorController = Controller(n.animatorController);
        out.children.reserve(n.children.size());
        for (const auto& c : n.children) out.children.push_back(Node(c, false));
        return out;
    }

    Ref<Object> operator()(AssetData::Template& t) {
        auto made = ObjectTemplate::Create(Node(t.root, true));
        // ObjectTemplate names itself after its root node; this puts the full asset name back. For
        // "units/tank" with an unnamed root, the template is "units/tank" and its instances are
        // "tank".
        made->SetName(_asset.name);
        return made;
    }

    Ref<Object> operator()(AssetData::BehaviorTree& t) {
        auto tree = BehaviorTreeAssetBase::Create(_asset.name, t.data);
        // Create gives none only when an installed factory returned none.
        if (!tree) Warn("the behaviour-tree factory made no tree");
        return tree;
    }

    // Only the name is carried over; the data argument is not read.
    Ref<Object> operator()(AssetData::AnimatorController&) { return New<RuntimeAnimatorController>(_asset.name); }

private:
    BundleAsset& _asset;
    AssetResolver& _resolver;
    std::string_view _source;
};

}  // namespace

Ref<Object> MakeAsset(BundleAsset& asset, AssetResolver& resolver, std::string_view source) {
    Maker maker(asset, resolver, source);
    // The data is visited as non-const so that the texture and sound overloads can move their
    // decoded contents out.
    return std::visit(maker, asset.data);
}

}  // namespace Engine::detail
