#pragma once
// The seven kinds of property components (see GraphicPropertyOverride.h), one per kind of
// shader property. Every read and write uses the component's property id.
//
//   kind                                   value               writes / default when present
//   GraphicPropertyOverrideColor           Color               the colour property
//   GraphicPropertyOverrideFloat           float               the float property
//   GraphicPropertyOverrideRange           float               the float property (range shader
//                                                              properties; as Float in all else)
//   GraphicPropertyOverrideInt             int                 the integer property (not a float)
//   GraphicPropertyOverrideTexture         texture or none     the texture property
//   GraphicPropertyOverrideVector          Vector4             the vector property
//   GraphicPropertyOverrideScaleAndOffset  TextureScaleOffset  the texture offset, then scale,
//                                                              then the texture (none too)
//
// For a material without the property, GetDefaultValue gives false and zero (none, zeros),
// but for the scale-and-offset kind: no texture, scale (1, 1), offset (0, 0).
//
// Main thread only.

#include <string>

#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/core/Color.h"
#include "engine/core/Vector.h"
#include "uieffects/GraphicPropertyOverride.h"
#include "uieffects/TextureScaleOffset.h"

namespace UIEffects {

namespace detail {

// A kind of shader property: the value type, the presence test, the read and the write.
struct ColorKind {
    using Value = Engine::Color;
    static bool Has(const Engine::Material& m, int id) { return m.HasColor(id); }
    static Value Get(const Engine::Material& m, int id) { return m.GetColor(id); }
    static void Set(Engine::Material& m, int id, const Value& v) { m.SetColor(id, v); }
};
struct FloatKind {
    using Value = float;
    static bool Has(const Engine::Material& m, int id) { return m.HasFloat(id); }
    static Value Get(const Engine::Material& m, int id) { return m.GetFloat(id); }
    static void Set(Engine::Material& m, int id, const Value& v) { m.SetFloat(id, v); }
};
struct IntKind {
    using Value = int;
    static bool Has(const Engine::Material& m, int id) { return m.HasInt(id); }
    static Value Get(const Engine::Material& m, int id) { return m.GetInt(id); }
    static void Set(Engine::Material& m, int id, const Value& v) { m.SetInt(id, v); }
};
struct TextureKind {
    using Value = Engine::Ref<Engine::Texture>;
    static bool Has(const Engine::Material& m, int id) { return m.HasTexture(id); }
    static Value Get(const Engine::Material& m, int id) { return m.GetTexture(id); }
    static void Set(Engine::Material& m, int id, const Value& v) { m.SetTexture(id, v); }
};
struct VectorKind {
    using Value = Engine::Vector4;
    static bool Has(const Engine::Material& m, int id) { return m.HasVector(id); }
    static Value Get(const Engine::Material& m, int id) { return m.GetVector(id); }
    static void Set(Engine::Material& m, int id, const Value& v) { m.SetVector(id, v); }
};

// A property component of one kind whose absent value is the zero of its type.
template <class Kind>
class KindOverride : public GraphicPropertyOverride<typename Kind::Value> {
public:
    using Value = typename Kind::Value;

    void ApplyModifiedProperty(Engine::Material& material) override {
        Kind::Set(material, this->ResolvedPropertyId(), this->propertyValue);
    }
    bool GetDefaultValue(const Engine::Material& material, Value& defaultValue) override {
        const int id = this->ResolvedPropertyId();
        const bool present = Kind::Has(material, id);
        defaultValue = present ? Kind::Get(material, id) : Value{};
        return present;
    }

protected:
    KindOverride() = default;
};

}  // namespace detail

class GraphicPropertyOverrideColor : public detail::KindOverride<detail::ColorKind> {};
class GraphicPropertyOverrideFloat : public detail::KindOverride<detail::FloatKind> {};
class GraphicPropertyOverrideRange : public detail::KindOverride<detail::FloatKind> {};
class GraphicPropertyOverrideInt : public detail::KindOverride<detail::IntKind> {};
class GraphicPropertyOverrideTexture : public detail::KindOverride<detail::TextureKind> {};
class GraphicPropertyOverrideVector : public detail::KindOverride<detail::VectorKind> {};

class GraphicPropertyOverrideScaleAndOffset : public GraphicPropertyOverride<TextureScaleOffset> {
public:
    // The property name and " Scale Offset".
    std::string DisplayName() const override;
    void ApplyModifiedProperty(Engine::Material& material) override;
    bool GetDefaultValue(const Engine::Material& material, TextureScaleOffset& defaultValue) override;
};

}  // namespace UIEffects
