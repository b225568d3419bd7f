#include "engine/bundles/BundleFormat.h"

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "proto/bundle.pb.h"

namespace Engine {

namespace pb = engine::bundle;

// ---- Kinds and source names ----

namespace {

struct KindInfo {
    AssetKind kind;
    std::string_view name;
    std::vector<std::string_view> suffixes;
};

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
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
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

std::span<const std::string_view> SourceSuffixes(AssetKind kind) { return Kinds()[static_cast<size_t>(kind)].suffixes; }

bool HasTextSource(AssetKind kind) {
    return kind != AssetKind::Text && kind != AssetKind::Texture && kind != AssetKind::Sound;
}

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
    if (path.empty() || path.back() == '/') return std::nullopt;
    return SourceName{std::move(path), best->kind};
}

// ---- From the message (with the format's checks) ----

namespace {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& asset, const std::string& why) {
    throw FormatError("asset \"" + asset + "\": " + why);
}

Vector2 From(const pb::Vec2& v) { return {v.x(), v.y()}; }
Vector3 From(const pb::Vec3& v) { return {v.x(), v.y(), v.z()}; }
Color From(const pb::Color& c) { return {c.r(), c.g(), c.b(), c.a()}; }
Vector4 From(const pb::Vec4& v) { return {v.x(), v.y(), v.z(), v.w()}; }

Matrix4x4 From(const pb::Matrix& m, const std::string& asset) {
    if (m.m_size() != 16) Fail(asset, "a matrix needs 16 values, not " + std::to_string(m.m_size()));
    Matrix4x4 out;
    std::copy(m.m().begin(), m.m().end(), out.m.begin());
    return out;
}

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

AssetData::Sprite From(const pb::Sprite& s, const std::string& asset) {
    AssetData::Sprite out;
    out.texture = s.texture();
    if (out.texture.empty()) Fail(asset, "a sprite names no texture");
    if (s.has_rect()) {
        const auto& r = s.rect();
        if (!Finite(r.x()) || !Finite(r.y()) || !Finite(r.width()) || !Finite(r.height()) || r.x() < 0 || r.y() < 0 ||
            r.width() < 0 || r.height() < 0)
            Fail(asset, "a sprite rectangle needs finite, non-negative values");
        out.rect = Rect{r.x(), r.y(), r.width(), r.height()};
    }
    if (s.has_pivot()) {
        if (!Finite(s.pivot().x()) || !Finite(s.pivot().y())) Fail(asset, "a sprite pivot needs finite values");
        out.pivot = From(s.pivot());
    }
    if (s.has_pixels_per_unit()) {
        if (!Finite(s.pixels_per_unit()) || s.pixels_per_unit() <= 0) Fail(asset, "pixels per unit must be positive");
        out.pixelsPerUnit = s.pixels_per_unit();
    }
    out.extrude = s.extrude();
    switch (s.mesh_type()) {
        case pb::Sprite::TIGHT: out.meshType = SpriteMeshType::Tight; break;
        case pb::Sprite::FULL_RECT: out.meshType = SpriteMeshType::FullRect; break;
        default: Fail(asset, "unknown sprite mesh type " + std::to_string(s.mesh_type()));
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
    Fail(asset, "unknown property type " + std::to_string(static_cast<int>(t)));
}

AssetData::Shader From(const pb::Shader& s, const std::string& asset) {
    AssetData::Shader out;
    out.properties.reserve(static_cast<size_t>(s.property_size()));
    for (const auto& p : s.property()) {
        if (p.name().empty()) Fail(asset, "a shader property has no name");
        AssetData::ShaderProperty q;
        q.name = p.name();
        q.type = From(p.type(), asset);
        if (p.has_default_value()) q.defaultValue = From(p.default_value(), asset);
        q.rangeMin = p.range_min();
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
        if (p.name().empty()) Fail(asset, "a material property has no name");
        AssetData::MaterialProperty q;
        q.name = p.name();
        if (p.has_value()) q.value = From(p.value(), asset);
        if (p.has_texture_scale()) q.textureScale = From(p.texture_scale());
        if (p.has_texture_offset()) q.textureOffset = From(p.texture_offset());
        const bool isTexture = std::holds_alternative<std::string>(q.value);
        if (std::holds_alternative<std::monostate>(q.value)) {
            // Scale or offset alone stand for a texture property without a texture.
            if (!q.textureScale && !q.textureOffset) Fail(asset, "material property \"" + q.name + "\" has no value");
            q.value = std::string();
        } else if (!isTexture && (q.textureScale || q.textureOffset)) {
            Fail(asset, "material property \"" + q.name + "\" has a texture scale or offset but is no texture");
        }
        out.properties.push_back(std::move(q));
    }
    return out;
}

AssetData::AnimationClip From(const pb::AnimationClip& c, const std::string& asset) {
    AssetData::AnimationClip out;
    if (!Finite(c.length()) || c.length() < 0) Fail(asset, "a clip's length must be finite and not negative");
    out.length = c.length();
    if (c.has_frame_rate()) {
        if (!Finite(c.frame_rate()) || c.frame_rate() <= 0) Fail(asset, "a clip's frame rate must be positive");
        out.frameRate = c.frame_rate();
    }
    out.loop = c.loop();
    return out;
}

AssetData::Mesh From(const pb::Mesh& m, const std::string& asset) {
    AssetData::Mesh out;
    out.vertices.reserve(static_cast<size_t>(m.vertex_size()));
    for (const auto& v : m.vertex()) out.vertices.push_back(From(v));
    if (m.uv_size() != 0 && m.uv_size() != m.vertex_size())
        Fail(asset, "a mesh needs one uv per vertex or none");
    out.uv.reserve(static_cast<size_t>(m.uv_size()));
    for (const auto& v : m.uv()) out.uv.push_back(From(v));
    if (m.triangle_size() % 3 != 0) Fail(asset, "a mesh's triangle list needs three indices per triangle");
    out.triangles.assign(m.triangle().begin(), m.triangle().end());
    for (int index : out.triangles)
        if (index < 0 || index >= m.vertex_size())
            Fail(asset, "mesh index " + std::to_string(index) + " is outside its " + std::to_string(m.vertex_size()) +
                            " vertices");
    return out;
}

AssetData::TemplateNode From(const pb::TemplateNode& n, const std::string& asset) {
    AssetData::TemplateNode out;
    out.name = n.name();
    out.active = !n.has_active() || n.active();
    out.isStatic = n.is_static();
    if (n.has_position()) out.position = From(n.position());
    if (n.has_scale()) out.scale = From(n.scale());
    if (n.has_renderer()) {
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

BundleAsset From(const pb::Asset& a) {
    BundleAsset out;
    out.name = a.name();
    if (out.name.empty()) throw FormatError("an asset has no name");
    const std::string& name = out.name;
    switch (a.kind_case()) {
        case pb::Asset::kText: out.data = AssetData::Text{Bytes(a.text().data().begin(), a.text().data().end())}; break;
        case pb::Asset::kTexture:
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
        case pb::Asset::kObjectTemplate: out.data = AssetData::Template{From(a.object_template().root(), name)}; break;
        case pb::Asset::kTree: out.data = AssetData::BehaviorTree{a.tree().data()}; break;
        case pb::Asset::kController: out.data = AssetData::AnimatorController{}; break;
        case pb::Asset::KIND_NOT_SET: Fail(name, "no kind");
    }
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

void To(const AssetData::Value& v, pb::Value* out) {
    struct Visitor {
        pb::Value* out;
        void operator()(std::monostate) const {}
        void operator()(float f) const { out->set_float_value(f); }
        void operator()(int i) const { out->set_int_value(i); }
        void operator()(const Color& c) const {
            auto* m = out->mutable_color();
            m->set_r(c.r);
            m->set_g(c.g);
            m->set_b(c.b);
            m->set_a(c.a);
        }
        void operator()(const Vector4& v) const {
            auto* m = out->mutable_vector();
            m->set_x(v.x);
            m->set_y(v.y);
            m->set_z(v.z);
            m->set_w(v.w);
        }
        void operator()(const std::string& t) const { out->set_texture(t); }
        void operator()(const Matrix4x4& m) const {
            auto* mm = out->mutable_matrix();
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
    return pb::FLOAT;
}

void To(const AssetData::TemplateNode& n, pb::TemplateNode* out) {
    out->set_name(n.name);
    if (!n.active) out->set_active(false);
    out->set_is_static(n.isStatic);
    if (n.position != Vector3{}) To(n.position, out->mutable_position());
    if (n.scale != Vector3::One()) To(n.scale, out->mutable_scale());
    if (n.hasRenderer) {
        auto* r = out->mutable_renderer();
        for (const auto& m : n.rendererMaterials) r->add_material(m);
    }
    if (n.hasProjector) out->mutable_projector()->set_material(n.projectorMaterial);
    if (n.hasAnimator) out->mutable_animator()->set_controller(n.animatorController);
    for (const auto& c : n.children) To(c, out->add_child());
}

void To(const BundleAsset& asset, pb::Asset* out) {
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
                if (!std::holds_alternative<std::monostate>(p.defaultValue)) To(p.defaultValue, q->mutable_default_value());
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
        void operator()(const AssetData::Template& t) const { To(t.root, out->mutable_object_template()->mutable_root()); }
        void operator()(const AssetData::BehaviorTree& t) const { out->mutable_tree()->set_data(t.data); }
        void operator()(const AssetData::AnimatorController&) const { out->mutable_controller(); }
    };
    std::visit(Visitor{out}, asset.data);
}

// ---- zlib ----

void Inflate(std::span<const std::uint8_t> in, std::size_t maxBytes, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw FormatError("cannot start inflating");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = const_cast<Bytef*>(in.data());
    std::size_t remaining = in.size();
    // Announce the input in pieces an unsigned int can hold.
    auto feed = [&] {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
        z.avail_in = piece;
        remaining -= piece;
    };
    feed();
    out.resize(std::min<std::size_t>(std::max<std::size_t>(in.size() * 2, 4096), maxBytes));
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= maxBytes) throw FormatError("the bundle's message is larger than allowed");
            out.resize(std::min(maxBytes, out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        const auto room = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        z.avail_out = room;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR)
            throw FormatError(std::string("corrupt compressed data") + (z.msg ? std::string(": ") + z.msg : ""));
        if (z.avail_in == 0) {
            if (remaining == 0) {
                // Nothing more to give: the stream was cut short (unless only output room lacked).
                if (z.avail_out != 0) throw FormatError("the compressed data is truncated");
                continue;
            }
            feed();
        }
    }
    if (z.avail_in != 0 || remaining != 0) throw FormatError("bytes follow the compressed data");
    out.resize(produced);
}

Bytes Deflate(const std::string& in) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("WriteBundle: cannot start compressing");
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto size = out.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("WriteBundle: compression failed");
    out.resize(size);
    return out;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void DecodeAsset(BundleAsset& asset, const BundleReadOptions& options) {
    std::string why;
    if (auto* t = std::get_if<AssetData::Texture>(&asset.data)) {
        t->decoded = DecodeImage(t->encoded, options.imageLimits, &why);
        if (!t->decoded) Fail(asset.name, why);
    } else if (auto* s = std::get_if<AssetData::Sound>(&asset.data)) {
        s->decoded = DecodeWav(s->wav, &why);
        if (!s->decoded) Fail(asset.name, why);
    }
}

}  // namespace

std::optional<BundleContents> ReadBundle(std::span<const std::uint8_t> bytes, std::string* error,
                                         const BundleReadOptions& options) {
    try {
        if (bytes.size() < 8 || std::memcmp(bytes.data(), BundleMagic, 4) != 0)
            throw FormatError("not an asset bundle (no bundle magic)");
        const std::uint32_t version = Le32(bytes.data() + 4);
        if (version != BundleFormatVersion)
            throw FormatError("unsupported bundle format version " + std::to_string(version) + " (this engine reads " +
                              std::to_string(BundleFormatVersion) + ")");
        std::string message;
        Inflate(bytes.subspan(8), options.maxMessageBytes, message);
        pb::Bundle bundle;
        if (!bundle.ParseFromString(message)) throw FormatError("the bundle's message does not parse");
        message = std::string();

        BundleContents contents;
        contents.mainAsset = bundle.main_asset();
        contents.assets.reserve(static_cast<size_t>(bundle.asset_size()));
        for (auto& a : *bundle.mutable_asset()) {
            BundleAsset asset = From(a);
            asset.size = a.ByteSizeLong();
            a.Clear();
            if (options.decode) DecodeAsset(asset, options);
            contents.assets.push_back(std::move(asset));
        }
        return contents;
    } catch (const std::bad_alloc&) {
        SetError(error, "not enough memory for the bundle");
    } catch (const std::exception& e) {
        SetError(error, e.what());
    }
    return std::nullopt;
}

Bytes WriteBundle(const BundleContents& contents) {
    pb::Bundle bundle;
    bundle.set_main_asset(contents.mainAsset);
    for (const auto& asset : contents.assets) To(asset, bundle.add_asset());
    std::string message;
    if (!bundle.SerializeToString(&message)) throw std::runtime_error("WriteBundle: the bundle cannot be serialised");
    Bytes compressed = Deflate(message);
    Bytes out(8 + compressed.size());
    std::memcpy(out.data(), BundleMagic, 4);
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(4 + i)] = static_cast<std::uint8_t>(BundleFormatVersion >> (8 * i));
    std::memcpy(out.data() + 8, compressed.data(), compressed.size());
    return out;
}

namespace {

class CollectErrors final : public google::protobuf::io::ErrorCollector {
public:
    void AddError(int line, google::protobuf::io::ColumnNumber column, const std::string& message) override {
        if (text.empty()) text = std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
    }
    void AddWarning(int, google::protobuf::io::ColumnNumber, const std::string&) override {}
    std::string text;
};

// Parses the text into `message`; throws FormatError with the first error.
void ParseText(std::string_view text, google::protobuf::Message* message) {
    google::protobuf::TextFormat::Parser parser;
    CollectErrors errors;
    parser.RecordErrorsTo(&errors);
    parser.SetRecursionLimit(100);
    if (!parser.ParseFromString(std::string(text), message))
        throw FormatError(errors.text.empty() ? "the text does not parse" : errors.text);
}

}  // namespace

std::optional<BundleAsset> ParseAssetSource(AssetKind kind, std::string name, std::string_view text,
                                            std::string* error) {
    try {
        if (!HasTextSource(kind))
            throw FormatError(std::string("a ") + std::string(AssetKindName(kind)) + " has no text source form");
        pb::Asset asset;
        asset.set_name(std::move(name));
        google::protobuf::Message* part = nullptr;
        switch (kind) {
            case AssetKind::Sprite: part = asset.mutable_sprite(); break;
            case AssetKind::Shader: part = asset.mutable_shader(); break;
            case AssetKind::Material: part = asset.mutable_material(); break;
            case AssetKind::AnimationClip: part = asset.mutable_clip(); break;
            case AssetKind::Mesh: part = asset.mutable_mesh(); break;
            case AssetKind::Template: part = asset.mutable_object_template(); break;
            case AssetKind::BehaviorTree: part = asset.mutable_tree(); break;
            case AssetKind::AnimatorController: part = asset.mutable_controller(); break;
            default: break;
        }
        ParseText(text, part);
        BundleAsset out = From(asset);
        out.size = asset.ByteSizeLong();
        return out;
    } catch (const std::exception& e) {
        SetError(error, e.what());
    }
    return std::nullopt;
}

}  // namespace Engine
