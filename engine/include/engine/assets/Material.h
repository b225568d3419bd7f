#pragma once
// Shaders, materials and the global table of shader property ids.
//
// A shader declares properties, each of a kind and with a default value. A material holds a
// shader and one value per property (its shader's declared ones, starting at their defaults,
// plus any set by name or id since). Property ids come from one process-wide table: the same
// name always gives the same id. The application's shaders are registered by name and found
// with Shader::Find; shaders that arrive in asset bundles are not registered.
//
// Main thread only, like every engine object.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Matrix.h"
#include "engine/core/Object.h"
#include "engine/core/Vector.h"

namespace Engine {

class Texture;

enum class ShaderPropertyType { Float, Range, Int, Color, Vector, Texture, Matrix };

// The id of a property name in the process-wide table; the same name always gives the same id.
// Ids start at 1, so that 0 can stand for an id not looked up yet.
int PropertyToID(std::string_view name);
// The name of an id given by PropertyToID, or "" for an unknown id.
std::string PropertyName(int id);

using PropertyValue = std::variant<float, int, Color, Vector4, Ref<Texture>, Matrix4x4>;

struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    PropertyValue defaultValue = 0.0f;  // of the variant alternative that fits the kind
    float rangeMin = 0, rangeMax = 1;   // for Range
};

class Shader final : public Object {
public:
    // A shader object that is not registered (as bundles bring them).
    static Ref<Shader> Create(std::string name, std::vector<ShaderProperty> properties = {});
    // Registers a shader as the application's own under its name (replacing one of that name).
    static void Register(const Ref<Shader>& shader);
    // The application's shader of that name, or none. The engine's built-in UI shaders
    // ("UI/Default", "Svga/Matrix": engine/ui/UIShaders.h) are found even when not registered.
    static Ref<Shader> Find(std::string_view name);
    // Removes every registered shader (for tests and tools).
    static void ClearRegistry();

    const std::vector<ShaderProperty>& properties() const { return _properties; }
    // The property declared under that id, or null.
    const ShaderProperty* FindProperty(int id) const;
    int FindPropertyIndex(std::string_view name) const;

    explicit Shader(std::string name, std::vector<ShaderProperty> properties);

private:
    std::vector<ShaderProperty> _properties;
    std::vector<int> _ids;  // the id of each property, in declaration order
};

class Material final : public Object {
public:
    // A material on a shader, every declared property at its default.
    static Ref<Material> Create(const Ref<Shader>& shader, std::string name = {});
    // A copy of another material: its shader and every property value.
    static Ref<Material> CreateCopy(const Material& source);

    Ref<Shader> shader() const { return _shader; }
    // Changes the shader; values already held are kept, newly declared ones get defaults.
    void SetShader(const Ref<Shader>& shader);

    // True when the shader declares the property, or a value was set for it.
    bool HasProperty(int id) const;
    bool HasProperty(std::string_view name) const { return HasProperty(PropertyToID(name)); }
    // Presence by kind: a Float test is true for Float and Range properties.
    bool HasFloat(int id) const { return HasKind(id, ShaderPropertyType::Float); }
    bool HasInt(int id) const { return HasKind(id, ShaderPropertyType::Int); }
    bool HasColor(int id) const { return HasKind(id, ShaderPropertyType::Color); }
    bool HasVector(int id) const { return HasKind(id, ShaderPropertyType::Vector); }
    bool HasTexture(int id) const { return HasKind(id, ShaderPropertyType::Texture); }
    bool HasMatrix(int id) const { return HasKind(id, ShaderPropertyType::Matrix); }

    // Setters store a value of that kind under the id (adding the property when the shader
    // does not declare it). Getters give the value, converted as the engine does between
    // floats and integers, or the kind's zero for a property that is not there.
    void SetFloat(int id, float value) { Set(id, value); }
    void SetInt(int id, int value) { Set(id, value); }
    void SetColor(int id, Color value) { Set(id, value); }
    void SetVector(int id, Vector4 value) { Set(id, value); }
    void SetTexture(int id, const Ref<Texture>& value) { Set(id, value); }
    void SetMatrix(int id, const Matrix4x4& value) { Set(id, value); }
    float GetFloat(int id) const;
    int GetInt(int id) const;
    Color GetColor(int id) const;
    Vector4 GetVector(int id) const;
    Ref<Texture> GetTexture(int id) const;
    Matrix4x4 GetMatrix(int id) const;

    // Scale and offset of a texture property (1,1 and 0,0 until set).
    void SetTextureScale(int id, Vector2 scale);
    void SetTextureOffset(int id, Vector2 offset);
    Vector2 GetTextureScale(int id) const;
    Vector2 GetTextureOffset(int id) const;

    // Copies every property value, texture scales and offsets included, from another material;
    // the shader stays.
    void CopyPropertiesFromMaterial(const Material& source);
    // Makes the values exactly the other material's, texture scales and offsets included: a
    // property that it lacks goes (one that this material's shader declares is back at its
    // default). The shader stays.
    void ReplacePropertiesFromMaterial(const Material& source);

    // Name overloads of the accessors above.
    void SetFloat(std::string_view n, float v) { SetFloat(PropertyToID(n), v); }
    void SetInt(std::string_view n, int v) { SetInt(PropertyToID(n), v); }
    void SetColor(std::string_view n, Color v) { SetColor(PropertyToID(n), v); }
    void SetVector(std::string_view n, Vector4 v) { SetVector(PropertyToID(n), v); }
    void SetTexture(std::string_view n, const Ref<Texture>& v) { SetTexture(PropertyToID(n), v); }
    void SetMatrix(std::string_view n, const Matrix4x4& v) { SetMatrix(PropertyToID(n), v); }
    float GetFloat(std::string_view n) const { return GetFloat(PropertyToID(n)); }
    int GetInt(std::string_view n) const { return GetInt(PropertyToID(n)); }
    Color GetColor(std::string_view n) const { return GetColor(PropertyToID(n)); }
    Vector4 GetVector(std::string_view n) const { return GetVector(PropertyToID(n)); }
    Ref<Texture> GetTexture(std::string_view n) const { return GetTexture(PropertyToID(n)); }
    Matrix4x4 GetMatrix(std::string_view n) const { return GetMatrix(PropertyToID(n)); }

    explicit Material(std::string name) : Object(std::move(name)) {}

private:
    struct Slot {
        int id;
        ShaderPropertyType type;
        PropertyValue value;
        Vector2 scale{1, 1};
        Vector2 offset{0, 0};
    };
    const Slot* Find(int id) const;
    Slot* Find(int id);
    bool HasKind(int id, ShaderPropertyType type) const;
    template <class V>
    void Set(int id, V value);
    void AddDefaults();

    Ref<Shader> _shader;
    std::vector<Slot> _slots;  // few per material: a linear search beats hashing
};

}  // namespace Engine
