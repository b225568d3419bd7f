/*
 * Keeps a material's property values as a list of slots looked up by integer id. PropertyToID
 * turns names into ids through one process-wide table, and shaders are found by name in a second
 * one that falls back to the built-in shaders. Setting a shader adds a default slot for each
 * declared property the material lacks and leaves the other slots alone. Set converts a value to
 * the slot's kind where it can and otherwise changes the slot's kind; the getters convert between
 * near kinds and answer with a neutral value when nothing fits.
 */
#include "engine/assets/Material.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "engine/assets/Assets.h"
#include "engine/ui/UIShaders.h"

namespace Engine {

namespace {

// The two containers mirror each other: names[id - 1] is the name that ids maps to id. Entries are
// added and never removed, so shaders and slots may keep an id for the life of the process.
struct PropertyTable {
    std::mutex mutex;  // guards both maps: ids may be asked for from loading threads too
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};

// Built on the first call, so that ids can be asked for while other static objects are still being
// constructed.
PropertyTable& Table() {
    static PropertyTable table;
    return table;
}

// Has no lock, unlike the property table, so its users must not run at the same time.
struct ShaderRegistry {
    std::unordered_map<std::string, Ref<Shader>> byName;
};

ShaderRegistry& Registry() {
    static ShaderRegistry registry;
    return registry;
}

// The case numbers follow the order of the alternatives in PropertyValue; reordering the variant
// means changing them here. Range never comes out, as a ranged value is stored as a plain float.
ShaderPropertyType KindOf(const PropertyValue& v) {
    switch (v.index()) {
        case 0: return ShaderPropertyType::Float;
        case 1: return ShaderPropertyType::Int;
        case 2: return ShaderPropertyType::Color;
        case 3: return ShaderPropertyType::Vector;
        case 4: return ShaderPropertyType::Texture;
        default: return ShaderPropertyType::Matrix;
    }
}

// Range counts as Float, since both hold a float and differ only in how they are declared.
bool SameKind(ShaderPropertyType a, ShaderPropertyType b) {
    auto norm = [](ShaderPropertyType t) { return t == ShaderPropertyType::Range ? ShaderPropertyType::Float : t; };
    return norm(a) == norm(b);
}

// The default of a declared property, made to fit its kind whatever alternative it was given in.
PropertyValue DefaultFor(const ShaderProperty& p) {
    switch (p.type) {
        case ShaderPropertyType::Float:
        case ShaderPropertyType::Range:
            if (auto* f = std::get_if<float>(&p.defaultValue)) return *f;
            // A whole number given for a float property is widened, so that the slot holds the
            // alternative its type promises: int 1 becomes 1.0f.
            if (auto* i = std::get_if<int>(&p.defaultValue)) return static_cast<float>(*i);
            return 0.0f;
        case ShaderPropertyType::Int:
            if (auto* i = std::get_if<int>(&p.defaultValue)) return *i;
            if (auto* f = std::get_if<float>(&p.defaultValue)) return static_cast<int>(*f);
            return 0;
        case ShaderPropertyType::Color:
            if (auto* c = std::get_if<Color>(&p.defaultValue)) return *c;
            return Color::White();
        case ShaderPropertyType::Vector:
            if (auto* v = std::get_if<Vector4>(&p.defaultValue)) return *v;
            return Vector4{};
        case ShaderPropertyType::Texture:
            if (auto* t = std::get_if<Ref<Texture>>(&p.defaultValue)) return *t;
            return Ref<Texture>{};
        case ShaderPropertyType::Matrix:
            if (auto* m = std::get_if<Matrix4x4>(&p.defaultValue)) return *m;
            return Matrix4x4{};
    }
    return 0.0f;
}

}  // namespace

// Gives a name the same id on every call, adding the name the first time it is seen.
int PropertyToID(std::string_view name) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // The size is read before the name is appended, so the first name gets 1 and, with three names
    // known, the next gets 4. Id 0 is never given out.
    auto [it, added] = t.ids.try_emplace(std::string(name), static_cast<int>(t.names.size()) + 1);
    if (added) t.names.emplace_back(name);
    return it->second;
}

// Returns a copy, because the vector may move its strings as soon as the lock is released. An id
// that was never given out yields an empty string.
std::string PropertyName(int id) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    return id >= 1 && static_cast<size_t>(id) <= t.names.size() ? t.names[static_cast<size_t>(id) - 1] : std::string();
}

// ---- Shader ----

Shader::Shader(std::string name, std::vector<ShaderProperty> properties)
    : Object(std::move(name)), _properties(std::move(properties)) {
    // _ids runs parallel to _properties: FindProperty uses an index found in one to read the
    // other.
    _ids.reserve(_properties.size());
    for (const auto& p : _properties) _ids.push_back(PropertyToID(p.name));
}

Ref<Shader> Shader::Create(std::string name, std::vector<ShaderProperty> properties) {
    return New<Shader>(std::move(name), std::move(properties));
}

// A later shader of the same name takes the place of the earlier one; a null shader is ignored.
void Shader::Register(const Ref<Shader>& shader) {
    if (shader) Registry().byName[shader->name()] = shader;
}

Ref<Shader> Shader::Find(std::string_view name) {
    auto& byName = Registry().byName;
    auto it = byName.find(std::string(name));
    // An entry whose shader has been destroyed tests false here and is treated as if the name were
    // not registered.
    if (it != byName.end() && it->second) return it->second;
    // The engine's built-in shaders are always there (made again after a reset destroyed them).
    if (auto builtin = detail::MakeBuiltinShader(name)) {
        // Stored so that the next search returns this same shader and does not build another.
        byName[std::string(name)] = builtin;
        return builtin;
    }
    return {};  // a destroyed shader reads as none
}

void Shader::ClearRegistry() { Registry().byName.clear(); }

// Compares ids rather than strings. The pointer leads into the shader's own list, so it must not
// outlive the shader.
const ShaderProperty* Shader::FindProperty(int id) const {
    for (size_t i = 0; i < _ids.size(); ++i)
        if (_ids[i] == id) return &_properties[i];
    return nullptr;
}

int Shader::FindPropertyIndex(std::string_view name) const {
    for (size_t i = 0; i < _properties.size(); ++i)
        if (_properties[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---- Material ----

Ref<Material> Material::Create(const Ref<Shader>& shader, std::string name) {
    auto material = New<Material>(std::move(name));
    material->SetShader(shader);
    return material;
}

// Needs no AddDefaults: the source's slots come over whole, with their kinds, texture scales and
// offsets.
Ref<Material> Material::CreateCopy(const Material& source) {
    auto material = New<Material>(source.name());
    material->_shader = source._shader;
    material->_slots = source._slots;
    return material;
}

// Values already set survive a change of shader: a slot whose id the new shader also declares
// keeps its value, and slots the new shader does not know stay too.
void Material::SetShader(const Ref<Shader>& shader) {
    _shader = shader;
    AddDefaults();
}

void Material::AddDefaults() {
    const Shader* shader = _shader.Get();
    if (!shader) return;
    for (const auto& p : shader->properties()) {
        const int id = PropertyToID(p.name);
        // The check keeps ids unique among the slots, which Find relies on by stopping at the
        // first match.
        if (!Find(id)) _slots.push_back({id, p.type, DefaultFor(p)});
    }
}

const Material::Slot* Material::Find(int id) const {
    for (const auto& s : _slots)
        if (s.id == id) return &s;
    return nullptr;
}

// The pointer is good only until a slot is added, since growing the vector may move them all.
Material::Slot* Material::Find(int id) { return const_cast<Slot*>(static_cast<const Material*>(this)->Find(id)); }

bool Material::HasProperty(int id) const {
    if (Find(id)) return true;
    const Shader* shader = _shader.Get();
    return shader && shader->FindProperty(id);
}

// The shader's declaration decides first; the slot's own type counts only for a property that the
// shader does not declare. So the answer for a declared property stays the same even after Set has
// changed the slot's kind.
bool Material::HasKind(int id, ShaderPropertyType type) const {
    if (const Shader* shader = _shader.Get())
        if (const auto* p = shader->FindProperty(id)) return SameKind(p->type, type);
    const Slot* s = Find(id);
    return s && SameKind(s->type, type);
}

template <class V>
void Material::Set(int id, V value) {
    if (Slot* s = Find(id)) {
        // A declared kind stays; a value of another kind is converted where that makes sense.
        if constexpr (std::is_same_v<V, float>) {
            if (s->type == ShaderPropertyType::Int) {
                // The fraction is cut off: 2.7f is stored as 2.
                s->value = static_cast<int>(value);
                return;
            }
        } else if constexpr (std::is_same_v<V, int>) {
            if (s->type == ShaderPropertyType::Float || s->type == ShaderPropertyType::Range) {
                s->value = static_cast<float>(value);
                return;
            }
        } else if constexpr (std::is_same_v<V, Color>) {
            if (s->type == ShaderPropertyType::Vector) {
                s->value = Vector4{value.r, value.g, value.b, value.a};
                return;
            }
        } else if constexpr (std::is_same_v<V, Vector4>) {
            if (s->type == ShaderPropertyType::Color) {
                s->value = Color{value.x, value.y, value.z, value.w};
                return;
            }
        }
        s->value = std::move(value);
        // A value that could not be converted changes the slot's kind, so a Color set on a Float
        // slot makes it a Color slot. Comparing with SameKind lets a Range slot stay Range when it
        // is given a float.
        if (!SameKind(s->type, KindOf(s->value))) s->type = KindOf(s->value);
        return;
    }
    // No slot yet: the value's own kind becomes the slot's type, whether or not the shader
    // declares the id.
    PropertyValue v = std::move(value);
    const ShaderPropertyType kind = KindOf(v);
    _slots.push_back({id, kind, std::move(v)});
}

// Reads an int slot as a float as well; a missing slot or one of another kind gives 0.
float Material::GetFloat(int id) const {
    const Slot* s = Find(id);
    if (!s) return 0;
    if (auto* f = std::get_if<float>(&s->value)) return *f;
    if (auto* i = std::get_if<int>(&s->value)) return static_cast<float>(*i);
    return 0;
}

int Material::GetInt(int id) const {
    const Slot* s = Find(id);
    if (!s) return 0;
    if (auto* i = std::get_if<int>(&s->value)) return *i;
    if (auto* f = std::get_if<float>(&s->value)) return static_cast<int>(*f);
    return 0;
}

Color Material::GetColor(int id) const {
    const Slot* s = Find(id);
    if (!s) return {};
    if (auto* c = std::get_if<Color>(&s->value)) return *c;
    if (auto* v = std::get_if<Vector4>(&s->value)) return {v->x, v->y, v->z, v->w};
    return {};
}

Vector4 Material::GetVector(int id) const {
    const Slot* s = Find(id);
    if (!s) return {};
    if (auto* v = std::get_if<Vector4>(&s->value)) return *v;
    if (auto* c = std::get_if<Color>(&s->value)) return {c->r, c->g, c->b, c->a};
    return {};
}

Ref<Texture> Material::GetTexture(int id) const {
    const Slot* s = Find(id);
    if (!s) return {};
    if (auto* t = std::get_if<Ref<Texture>>(&s->value)) return *t;
    return {};
}

Matrix4x4 Material::GetMatrix(int id) const {
    const Slot* s = Find(id);
    if (!s) return {};
    if (auto* m = std::get_if<Matrix4x4>(&s->value)) return *m;
    return {};
}

// A scale needs a slot to live in, so a missing one is first made with an empty texture.
void Material::SetTextureScale(int id, Vector2 scale) {
    if (!Find(id)) SetTexture(id, Ref<Texture>());
    // Looked up again because adding the slot may have moved the others.
    Find(id)->scale = scale;
}

void Material::SetTextureOffset(int id, Vector2 offset) {
    if (!Find(id)) SetTexture(id, Ref<Texture>());
    Find(id)->offset = offset;
}

// Without a slot the scale is 1, which leaves texture coordinates as they are.
Vector2 Material::GetTextureScale(int id) const {
    const Slot* s = Find(id);
    return s ? s->scale : Vector2{1, 1};
}

Vector2 Material::GetTextureOffset(int id) const {
    const Slot* s = Find(id);
    return s ? s->offset : Vector2{0, 0};
}

// The body of Set is in this source file, so each value type that other files use must be
// instantiated here, or they fail to link.
template void Material::Set<float>(int, float);
template void Material::Set<int>(int, int);
template void Material::Set<Color>(int, Color);
template void Material::Set<Vector4>(int, Vector4);
template void Material::Set<Ref<Texture>>(int, Ref<Texture>);
template void Material::Set<Matrix4x4>(int, Matrix4x4);

// Merges: a slot found in both is overwritten whole, with kind, scale and offset, and slots that
// only this material has stay. The shader is not changed.
void Material::CopyPropertiesFromMaterial(const Material& source) {
    if (&source == this) return;
    for (const auto& from : source._slots) {
        if (Slot* to = Find(from.id))
            *to = from;
        else
            _slots.push_back(from);
    }
}

// Unlike the merge above, slots that the source lacks are dropped; the shader stays this
// material's own.
void Material::ReplacePropertiesFromMaterial(const Material& source) {
    if (&source == this) return;
    _slots = source._slots;  // the vector keeps its storage when it is large enough
    // A material holds every property that its shader declares, so on the same shader the
    // source's values are all there is to take.
    if (source._shader != _shader) AddDefaults();
}

}  // namespace Engine
