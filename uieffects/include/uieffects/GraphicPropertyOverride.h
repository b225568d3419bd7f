#pragma once
// Property components: one value of one shader property, written into the buffered material
// copy of the UI graphic on the parent object.
//
// A property component sits on a direct child of the scene object that holds a UI graphic and
// its GraphicMaterialOverride (GraphicMaterialOverride.h). It never writes a material by
// itself: when its value, its property name or its enabled state changes it marks the parent's
// override, and on the graphic's next rebuild the override has it write its value into the
// copy (ApplyModifiedProperty). Disabled or removed, its value falls back to the graphic's own
// material on the next rebuild.
//
// Two bases. C++ cannot give a class and a class template one name, so the untyped base is
// the specialisation GraphicPropertyOverride<void>, written GraphicPropertyOverride<>: the
// property name, its cached id, the parent lookups and the marking. GraphicPropertyOverride<T>
// adds the value of type T and its change check. The concrete kinds are in
// GraphicPropertyOverrides.h.
//
// Values reach the material three ways: through SetPropertyValue (which marks at once); through
// the animation player, which writes `propertyValue` and then calls the after-animation
// notification OnDidApplyAnimationProperties (engine/core/KeyframeAnimation.h; the value is
// offered as "propertyValue", or "propertyValue.ScaleOffset" for a scale and offset); and
// written straight into `propertyValue` (the editor, a subclass), which the change check finds:
// late in every frame (LateUpdate: after updates and animation, before the UI rebuild) each
// enabled component compares its value with the one it saw last and marks its parent on a
// change (exactly, with NaN equal to NaN). The first check after creation marks once even
// without a change.
//
// The property id of the name is cached (PropertyId; 0: not computed yet) and renewed on
// enabling, by SetPropertyName and by SetMaterialDirty(true); a name written by other means
// keeps the old id until then.
//
// The base carries the edit-mode mark and the engine hands it on to every subclass, so the
// kinds run, and check, in the editor's edit mode as in play mode. Main thread only.

#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Color.h"
#include "engine/core/KeyframeAnimation.h"
#include "engine/core/Vector.h"
#include "engine/ui/Graphic.h"
#include "uieffects/IMaterialPropertyModifier.h"
#include "uieffects/TextureScaleOffset.h"

namespace UIEffects {

class GraphicMaterialOverride;

namespace detail {
// Logs "Could not retrieve material default value" with the component as context.
void WarnNoDefaultValue(const Engine::Object* component);

// The change check's equality: the value type's own, numbers and components compared exactly,
// except that NaN equals NaN, so that a NaN that does not change is no change.
template <class T>
bool SameValue(const T& a, const T& b) {
    return a == b;
}
inline bool SameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
inline bool SameValue(const Engine::Color& a, const Engine::Color& b) {
    return SameValue(a.r, b.r) && SameValue(a.g, b.g) && SameValue(a.b, b.b) && SameValue(a.a, b.a);
}
inline bool SameValue(const Engine::Vector4& a, const Engine::Vector4& b) {
    return SameValue(a.x, b.x) && SameValue(a.y, b.y) && SameValue(a.z, b.z) && SameValue(a.w, b.w);
}
inline bool SameValue(const TextureScaleOffset& a, const TextureScaleOffset& b) {
    return a.Texture == b.Texture && SameValue(a.ScaleOffset, b.ScaleOffset);
}
}  // namespace detail

template <class T = void>
class GraphicPropertyOverride;

template <>
class GraphicPropertyOverride<void> : public Engine::Behaviour, public IMaterialPropertyModifier {
public:
    static constexpr bool runInEditMode = true;

    const std::string& PropertyName() const override { return propertyName; }
    // Stores the name, then SetMaterialDirty(true).
    void SetPropertyName(std::string name);
    // The property name; the scale-and-offset kind adds " Scale Offset".
    std::string DisplayName() const override { return propertyName; }

    bool enabled() const override { return Behaviour::enabled(); }
    void SetEnabled(bool value) override { Behaviour::SetEnabled(value); }
    Engine::GameObject* sceneObject() const override { return gameObject(); }

    // Renews the cached id when asked (or when it is 0), then marks the parent's override;
    // without one nothing more happens.
    void SetMaterialDirty(bool renewId);

protected:
    GraphicPropertyOverride() = default;

    // The override on the parent object, and its UI graphic: none without a parent or without
    // one there. Looked up on every use, so a component moved under another parent marks the
    // new parent from then on.
    Engine::Ref<GraphicMaterialOverride> ParentOverride() const;
    Engine::Ref<Engine::UI::Graphic> ParentGraphic() const;

    // The id that every read and write uses: PropertyId, computed first when it still is 0.
    int ResolvedPropertyId();

    void OnEnable() override;
    void OnDisable() override;

    std::string propertyName;
    int PropertyId = 0;
};

template <class T>
class GraphicPropertyOverride : public GraphicPropertyOverride<void>, public Engine::IAnimatable {
public:
    const T& PropertyValue() const noexcept { return propertyValue; }
    // Stores the value as the one seen last too, then marks the parent.
    void SetPropertyValue(T value) {
        propertyValue = value;
        _previousValue = std::move(value);
        _previousValueIsInit = true;
        SetMaterialDirty(false);
    }

    // True when `material` has the property; writes `defaultValue` either way (the kind's value
    // for an absent property).
    virtual bool GetDefaultValue(const Engine::Material& material, T& defaultValue) = 0;

    // Takes the value from the parent graphic's material (the graphic's own, or the canvas
    // default: what enters its chain, not the rendered copy). Without a graphic, or when the
    // material lacks the property, warns "Could not retrieve material default value"; the
    // value is then the kind's value for an absent property, or T's zero without a graphic.
    void ResetPropertyToDefault() override {
        Engine::Ref<Engine::UI::Graphic> graphic = ParentGraphic();
        Engine::Ref<Engine::Material> material = graphic ? graphic->material() : nullptr;
        T value{};
        if (!material || !GetDefaultValue(*material, value)) detail::WarnNoDefaultValue(this);
        SetPropertyValue(std::move(value));
    }

    // The after-animation notification: takes the value as seen and marks the parent, without
    // comparing.
    void OnDidApplyAnimationProperties() override {
        _previousValue = propertyValue;
        _previousValueIsInit = true;
        SetMaterialDirty(false);
    }

    Engine::AnimatedValue GetAnimatedValue(std::string_view name) override {
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, Engine::Color> ||
                      std::is_same_v<T, Engine::Vector4>) {
            if (name == "propertyValue") return &propertyValue;
        } else if constexpr (std::is_same_v<T, TextureScaleOffset>) {
            if (name == "propertyValue.ScaleOffset") return &propertyValue.ScaleOffset;
        }
        return std::monostate{};
    }

protected:
    GraphicPropertyOverride() = default;

    // The change check.
    void LateUpdate() override {
        if (_previousValueIsInit && detail::SameValue(propertyValue, _previousValue)) return;
        _previousValue = propertyValue;
        _previousValueIsInit = true;
        SetMaterialDirty(false);
    }

    T propertyValue{};

private:
    T _previousValue{};
    bool _previousValueIsInit = false;
};

}  // namespace UIEffects
