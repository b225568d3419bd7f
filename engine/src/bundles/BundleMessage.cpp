// Between the bundle's protobuf message and the plain data of BundleFormat.h.

#include "bundles/BundleMessage.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace Engine::detail {

// Always throws. The converters below rely on that and carry on after a check as if the bad value
// cannot get past it.
void FailAsset(const std::string& asset, const std::string& why) {
    throw FormatError("asset \"" + asset + "\": " + why);
}

// A null error means the caller does not want the reason, and the text is dropped.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

namespace {

// The small converters copy numbers as they are, NaN and infinity included. Limits are checked by
// the converters that have a rule for the field.
Vector2 From(const pb::Vec2& v) { return {v.x(), v.y()}; }
Vector3 From(const pb::Vec3& v) { return {v.x(), v.y(), v.z()}; }
Color From(const pb::Color& c) { return {c.r(), c.g(), c.b(), c.a()}; }
Vector4 From(const pb::Vec4& v) { return {v.x(), v.y(), v.z(), v.w()}; }

Matrix4x4 From(const pb::Matrix& m, const std::string& asset) {
    // The copy below writes as many values as the message holds, so a longer list would run past
    // the matrix and a shorter one would leave it partly filled.
    if (m.m_size() != 16) FailAsset(asset, "a matrix needs 16 values, not " + std::to_string(m.m_size()));
    Matrix4x4 out;
    std::copy(m.m().begin(), m.m().end(), out.m.begin());
    return out;
}

// The oneof case picks the variant's alternative, and a texture is carried as its name. A message
// with no case set becomes monostate, which the material converter tests for.
AssetData::Value From(const pb::Value& v, const std::string& asset) {
    switch (v.value_case()) {
        case pb::Value::kFloatValue: return v.float_value();
        case pb::Value::kIntValue: return static_cast<int>(v.int_value());
        case pb::Value::kColor: return From(v.color());
        case pb::Value::kVector: return From(v.vector());
        case pb::Value::kTexture: return v.texture();
        case pb::Value::kMatrix: return From(v.matrix(), asset);
        case pb::Value::VALUE_NOT_SET: break;
    }
    return std::monostate{};
}

bool Finite(float v) { return std::isfinite(v); }

// Optional fields are copied only when present, so an absent one keeps the default of
// AssetData::Sprite.
AssetData::Sprite From(const pb::Sprite& s, const std::string& asset) {
    AssetData::Sprite out;
    out.texture = s.texture();
    if (out.texture.empty()) FailAsset(asset, "a sprite names no texture");
    if (s.has_rect()) {
        const auto& r = s.rect();
        // Zero is allowed for position and size. Whether the rectangle fits its texture is not
        // checked here, since the texture is known only by name.
        if (!Finite(r.x()) || !Finite(r.y()) || !Finite(r.width()) || !Finite(r.height()) || r.x() < 0 || r.y() < 0 ||
            r.width() < 0 || r.height() < 0)
            FailAsset(asset, "a sprite rectangle needs finite, non-negative values");
        out.rect = Rect{r.x(), r.y(), r.width(), r.height()};
    }
    if (s.has_pivot()) {
        if (!Finite(s.pivot().x()) || !Finite(s.pivot().y())) FailAsset(asset, "a sprite pivot needs finite values");
        out.pivot = From(s.pivot());
    }
    if (s.has_pixels_per_unit()) {
        // The finite test is needed beside the comparison: NaN <= 0 is false, so NaN would
        // otherwise pass as positive.
        if (!Finite(s.pixels_per_unit()) || s.pixels_per_unit() <= 0)
            FailAsset(asset, "pixels per unit must be positive");
        out.pixelsPerUnit = s.pixels_per_unit();
    }
    out.extrude = s.extrude();
    // An unknown mesh type fails the asset instead of being read as one of the two known ones.
    switch (s.mesh_type()) {
        case pb::Sprite::TIGHT: out.meshType = SpriteMeshType::Tight; break;
        case pb::Sprite::FULL_RECT: out.meshType = SpriteMeshType::FullRect; break;
        default: FailAsset(asset, "unknown sprite mesh type " + std::to_string(s.mesh_type()));
    }
    return out;
}

ShaderPropertyType From(pb::PropertyType t, const std::string& asset) {
    switch (t) {
        case pb::FLOAT: return ShaderPropertyType::Float;
        case pb::RANGE: return ShaderPropertyType::Range;
        case pb::INT: return ShaderPropertyType::Int;
        case pb::COLOR: return ShaderPropertyType::Color;
        case pb::VECTOR: return ShaderPropertyType::Vector;
        case pb::TEXTURE: return ShaderPropertyType::Texture;
        case pb::MATRIX: return ShaderPropertyType::Matrix;
        default: break;
    }
    // Reached for a number outside the known types. FailAsset throws, so no value is returned from
    // here.
    FailAsset(asset, "unknown property type " + std::to_string(static_cast<int>(t)));
}

AssetData::Shader From(const pb::Shader& s, const std::string& asset) {
    AssetData::Shader out;
    out.properties.reserve(static_cast<size_t>(s.property_size()));
    for (const auto& p : s.property()) {
        if (p.name().empty()) FailAsset(asset, "a shader property has no name");
        AssetData::ShaderProperty q;
        q.name = p.name();
        q.type = From(p.type(), asset);
        // Tested for presence because an absent default must keep the struct's own initial value.
        if (p.has_default_value()) q.defaultValue = From(p.default_value(), asset);
        q.rangeMin = p.range_min();
        // ToMessage leaves out a maximum of 1, so the default of rangeMax has to be 1 for a shader
        // to survive being written and read.
        if (p.has_range_max()) q.rangeMax = p.range_max();
        out.properties.push_back(std::move(q));
    }
    return out;
}

AssetData::Material From(const pb::Material& m, const std::string& asset) {
    AssetData::Material out;
    out.shader = m.shader();
    out.properties.reserve(static_cast<size_t>(m.property_size()));
    for (const auto& p : m.property()) {
        if (p.name().empty()) FailAsset(asset, "a material property has no name");
        AssetData::MaterialProperty q;
        q.name = p.name();
        // A value message that is present but has no case set also yields monostate, so it is
        // treated below just like an absent one.
        if (p.has_value()) q.value = From(p.value(), asset);
        if (p.has_texture_scale()) q.textureScale = From(p.texture_scale());
        if (p.has_texture_offset()) q.textureOffset = From(p.texture_offset());
        // Taken before the branches, which may turn an empty value into a texture name.
        const bool isTexture = std::holds_alternative<std::string>(q.value);
        // Three outcomes: with no value, a scale of (2, 2) alone makes a texture property that
        // keeps the scale; with neither value, scale nor offset the asset fails; a float 0.5 with
        // a scale fails too, as only textures have one.
        if (std::holds_alternative<std::monostate>(q.value)) {
            // Scale or offset alone stand for a texture property without a texture.
            if (!q.textureScale && !q.textureOffset)
                FailAsset(asset, "material property \"" + q.name + "\" has no value");
            // Storing a string switches the variant to its texture alternative, so later code sees
            // a texture property that names no texture.
            q.value = std::string();
        } else if (!isTexture && (q.textureScale || q.textureOffset)) {
            FailAsset(asset, "material property \"" + q.name + "\" has a texture scale or offset but is no texture");
        }
        out.properties.push_back(std::move(q));
    }
    return out;
}

AssetData::AnimationClip From(const pb::AnimationClip& c, const std::string& asset) {
    AssetData::AnimationClip out;
    // A length of zero passes, while a frame rate of zero does not. The finite test catches NaN,
    // for which the comparison is false.
    if (!Finite(c.length()) || c.length() < 0) FailAsset(asset, "a clip's length must be finite and not negative");
    out.length = c.length();
    if (c.has_frame_rate()) {
        if (!Finite(c.frame_rate()) || c.frame_rate() <= 0) FailAsset(asset, "a clip's frame rate must be positive");
        out.frameRate = c.frame_rate();
    }
    out.loop = c.loop();
    return out;
}

AssetData::Mesh From(const pb::Mesh& m, const std::string& asset) {
    AssetData::Mesh out;
    out.vertices.reserve(static_cast<size_t>(m.vertex_size()));
    for (const auto& v : m.vertex()) out.vertices.push_back(From(v));
    // With 4 vertices, 0 or 4 uvs pass and 3 fail, so a uv list that is not empty can be indexed
    // by vertex.
    if (m.uv_size() != 0 && m.uv_size() != m.vertex_size()) FailAsset(asset, "a mesh needs one uv per vertex or none");
    out.uv.reserve(static_cast<size_t>(m.uv_size()));
    for (const auto& v : m.uv()) out.uv.push_back(From(v));
    // Six indices make two triangles; seven would leave one over.
    if (m.triangle_size() % 3 != 0) FailAsset(asset, "a mesh's triangle list needs three indices per triangle");
    out.triangles.assign(m.triangle().begin(), m.triangle().end());
    // With 4 vertices the indices 0 to 3 pass and 4 fails; a mesh without vertices accepts no
    // index. The indices kept are therefore within the vertex list.
    for (int index : out.triangles)
        if (index < 0 || index >= m.vertex_size())
            FailAsset(asset, "mesh index " + std::to_string(index) + " is outside its " +
                                 std::to_string(m.vertex_size()) + " vertices");
    return out;
}

// Converts a node and its children by recursion, keeping the order of the children.
AssetData::TemplateNode From(const pb::TemplateNode& n, const std::string& asset) {
    AssetData::TemplateNode out;
    out.name = n.name();
    // An absent flag means active: only a stored false turns the node off, which is the one case
    // the writer stores.
    out.active = !n.has_active() || n.active();
    out.isStatic = n.is_static();
    // The writer omits a zero position and a scale of one, so the defaults in TemplateNode must be
    // those values.
    if (n.has_position()) out.position = From(n.position());
    if (n.has_scale()) out.scale = From(n.scale());
    if (n.has_renderer()) {
        // The flag is kept apart from the list, because a renderer without materials differs from
        // no renderer at all.
        out.hasRenderer = true;
        out.rendererMaterials.assign(n.renderer().material().begin(), n.renderer().material().end());
    }
    if (n.has_projector()) {
        out.hasProjector = true;
        out.projectorMaterial = n.projector().material();
    }
    if (n.has_animator()) {
        out.hasAnimator = true;
        out.animatorController = n.animator().controller();
    }
    out.children.reserve(static_cast<size_t>(n.child_size()));
    // The parser's recursion limit bounds the depth.
    for (const auto& c : n.child()) out.children.push_back(From(c, asset));
    return out;
}

// ---- To the message ----

void To(Vector2 v, pb::Vec2* out) {
    out->set_x(v.x);
    out->set_y(v.y);
}
void To(Vector3 v, pb::Vec3* out) {
    out->set_x(v.x);
    out->set_y(v.y);
    out->set_z(v.z);
}

// Sets float fields of a message, each through its setter.
template <class M>
void SetFloats(M* out, std::initializer_list<std::pair<void (M::*)(float), float>> fields) {
    // Each pair names a setter of M and the value it gets, so callers can list a message's fields
    // on one line.
    for (const auto& [set, value] : fields) (out->*set)(value);
}

// The reverse of From for values. std::visit needs an overload for each alternative of the
// variant, so a new alternative does not compile until it has one here.
void To(const AssetData::Value& v, pb::Value* out) {
    struct Visitor {
        pb::Value* out;
        // Leaves the oneof unset, which From reads back as monostate.
        void operator()(std::monostate) const {}
        void operator()(float f) const { out->set_float_value(f); }
        void operator()(int i) const { out->set_int_value(i); }
        void operator()(const Color& c) const {
            using M = pb::Color;
            SetFloats(out->mutable_color(), {{&M::set_r, c.r}, {&M::set_g, c.g}, {&M::set_b, c.b}, {&M::set_a, c.a}});
        }
        void operator()(const Vector4& v) const {
            using M = pb::Vec4;
            SetFloats(out->mutable_vector(), {{&M::set_x, v.x}, {&M::set_y, v.y}, {&M::set_z, v.z}, {&M::set_w, v.w}});
        }
        void operator()(const std::string& t) const { out->set_texture(t); }
        void operator()(const Matrix4x4& m) const {
            auto* mm = out->mutable_matrix();
            // Values go out in the storage order of the matrix, the same order From copies them
            // in.
            for (float f : m.m) mm->add_m(f);
        }
    };
    std::visit(Visitor{out}, v);
}

pb::PropertyType To(ShaderPropertyType t) {
    switch (t) {
        case ShaderPropertyType::Float: return pb::FLOAT;
        case ShaderPropertyType::Range: return pb::RANGE;
        case ShaderPropertyType::Int: return pb::INT;
        case ShaderPropertyType::Color: return pb::COLOR;
        case ShaderPropertyType::Vector: return pb::VECTOR;
        case ShaderPropertyType::Texture: return pb::TEXTURE;
        case ShaderPropertyType::Matrix: return pb::MATRIX;
    }
    // Reached only when the value is none of the enumerators above. Unlike the reading side, this
    // falls back to a type and does not fail.
    return pb::FLOAT;
}

void To(const AssetData::TemplateNode& n, pb::TemplateNode* out) {
    out->set_name(n.name);
    // Written only when false, since the reader takes an absent flag as true.
    if (!n.active) out->set_active(false);
    out->set_is_static(n.isStatic);
    // Position and scale are left out at their usual values, which keeps plain nodes small; the
    // reader then falls back to the struct's defaults.
    if (n.position != Vector3{}) To(n.position, out->mutable_position());
    if (n.scale != Vector3::One()) To(n.scale, out->mutable_scale());
    if (n.hasRenderer) {
        // The mutable call alone marks the renderer as present, so one with no materials is still
        // written.
        auto* r = out->mutable_renderer();
        for (const auto& m : n.rendererMaterials) r->add_material(m);
    }
    if (n.hasProjector) out->mutable_projector()->set_material(n.projectorMaterial);
    if (n.hasAnimator) out->mutable_animator()->set_controller(n.animatorController);
    for (const auto& c : n.children) To(c, out->add_child());
}

}  // namespace

// Turns a parsed asset message into plain data and checks it, throwing FormatError for the first
// rule broken. The size field is left to the callers, as it depends on where the message came
// from.
BundleAsset FromMessage(const pb::Asset& a) {
    BundleAsset out;
    out.name = a.name();
    // Thrown directly because FailAsset would have only an empty name to quote.
    if (out.name.empty()) throw FormatError("an asset has no name");
    // Refers into the result; it stays valid because only the data is assigned below.
    const std::string& name = out.name;
    switch (a.kind_case()) {
        // Copies the bytes out of the message. The bundle reader passes an empty data field here
        // and moves the real bytes in afterwards, which avoids this copy for large assets.
        case pb::Asset::kText: out.data = AssetData::Text{Bytes(a.text().data().begin(), a.text().data().end())}; break;
        case pb::Asset::kTexture:
            // The picture stays undecoded at this point; the bundle reader decodes it later if its
            // options ask for that.
            out.data = AssetData::Texture{Bytes(a.texture().data().begin(), a.texture().data().end()), std::nullopt};
            break;
        case pb::Asset::kSprite: out.data = From(a.sprite(), name); break;
        case pb::Asset::kShader: out.data = From(a.shader(), name); break;
        case pb::Asset::kMaterial: out.data = From(a.material(), name); break;
        case pb::Asset::kSound:
            out.data = AssetData::Sound{Bytes(a.sound().data().begin(), a.sound().data().end()), std::nullopt};
            break;
        case pb::Asset::kClip: out.data = From(a.clip(), name); break;
        case pb::Asset::kMesh: out.data = From(a.mesh(), name); break;
        // If the message has no root, protobuf's accessor gives an empty default node, and the
        // template is made from that.
        case pb::Asset::kObjectTemplate: out.data = AssetData::Template{From(a.object_template().root(), name)}; break;
        case pb::Asset::kTree: out.data = AssetData::BehaviorTree{a.tree().data()}; break;
        // A controller carries no data in this form; the asset's name and kind are all that is
        // kept.
        case pb::Asset::kController: out.data = AssetData::AnimatorController{}; break;
        case pb::Asset::KIND_NOT_SET: FailAsset(name, "no kind");
    }
    return out;
}

// Writes plain data into the message without checking it; the rules are applied when FromMessage
// reads it back. The decoded picture and sound are not written, only their encoded bytes.
void ToMessage(const BundleAsset& asset, pb::Asset* out) {
    out->set_name(asset.name);
    struct Visitor {
        pb::Asset* out;
        void operator()(const AssetData::Text& t) const {
            out->mutable_text()->set_data(std::string(t.bytes.begin(), t.bytes.end()));
        }
        void operator()(const AssetData::Texture& t) const {
            out->mutable_texture()->set_data(std::string(t.encoded.begin(), t.encoded.end()));
        }
        void operator()(const AssetData::Sprite& s) const {
            auto* m = out->mutable_sprite();
            m->set_texture(s.texture);
            if (s.rect) {
                auto* r = m->mutable_rect();
                r->set_x(s.rect->x);
                r->set_y(s.rect->y);
                r->set_width(s.rect->width);
                r->set_height(s.rect->height);
            }
            if (s.pivot) To(*s.pivot, m->mutable_pivot());
            // 100 is left out, so the default of pixelsPerUnit in AssetData::Sprite must be 100 or
            // the value would change on reading. The frame rate of 30 in clips follows the same
            // rule.
            if (s.pixelsPerUnit != 100) m->set_pixels_per_unit(s.pixelsPerUnit);
            m->set_extrude(s.extrude);
            m->set_mesh_type(s.meshType == SpriteMeshType::FullRect ? pb::Sprite::FULL_RECT : pb::Sprite::TIGHT);
        }
        void operator()(const AssetData::Shader& s) const {
            auto* m = out->mutable_shader();
            for (const auto& p : s.properties) {
                auto* q = m->add_property();
                q->set_name(p.name);
                q->set_type(To(p.type));
                // Tested first because asking for the mutable field would mark a default value as
                // present even when there is none.
                if (!std::holds_alternative<std::monostate>(p.defaultValue))
                    To(p.defaultValue, q->mutable_default_value());
                q->set_range_min(p.rangeMin);
                if (p.rangeMax != 1) q->set_range_max(p.rangeMax);
            }
        }
        void operator()(const AssetData::Material& mat) const {
            auto* m = out->mutable_material();
            m->set_shader(mat.shader);
            for (const auto& p : mat.properties) {
                auto* q = m->add_property();
                q->set_name(p.name);
                // The value message is created even for monostate, in which case it has no case
                // set and the reader judges the property by its scale and offset.
                To(p.value, q->mutable_value());
                if (p.textureScale) To(*p.textureScale, q->mutable_texture_scale());
                if (p.textureOffset) To(*p.textureOffset, q->mutable_texture_offset());
            }
        }
        void operator()(const AssetData::Sound& s) const {
            out->mutable_sound()->set_data(std::string(s.wav.begin(), s.wav.end()));
        }
        void operator()(const AssetData::AnimationClip& c) const {
            auto* m = out->mutable_clip();
            m->set_length(c.length);
            if (c.frameRate != 30) m->set_frame_rate(c.frameRate);
            m->set_loop(c.loop);
        }
        void operator()(const AssetData::Mesh& mesh) const {
            auto* m = out->mutable_mesh();
            for (auto v : mesh.vertices) To(v, m->add_vertex());
            for (auto v : mesh.uv) To(v, m->add_uv());
            for (int i : mesh.triangles) m->add_triangle(i);
        }
        void operator()(const AssetData::Template& t) const {
            To(t.root, out->mutable_object_template()->mutable_root());
        }
        void operator()(const AssetData::BehaviorTree& t) const { out->mutable_tree()->set_data(t.data); }
        // The call looks idle but selects the controller kind in the oneof. Without it the asset
        // would have no kind and FromMessage would refuse it.
        void operator()(const AssetData::AnimatorController&) const { out->mutable_controller(); }
    };
    std::visit(Visitor{out}, asset.data);
}

}  // namespace Engine::detail
