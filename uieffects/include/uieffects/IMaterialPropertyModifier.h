#pragma once
// What a material override asks of the property components on its children.
//
// GraphicMaterialOverride (GraphicMaterialOverride.h) gathers the components of its direct
// children that implement this interface and has each write its value into its buffered copy
// of the graphic's material. GraphicPropertyOverride.h implements it. Main thread only.

#include <string>

#include "engine/assets/Material.h"
#include "engine/core/GameObject.h"

namespace UIEffects {

class IMaterialPropertyModifier {
public:
    virtual ~IMaterialPropertyModifier() = default;

    // The name of the shader property that the component sets.
    virtual const std::string& PropertyName() const = 0;
    // The component's label for editor tools.
    virtual std::string DisplayName() const = 0;
    // The component's enabled flag.
    virtual bool enabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    // The scene object that the component sits on.
    virtual Engine::GameObject* sceneObject() const = 0;
    // Writes the component's value into `material`.
    virtual void ApplyModifiedProperty(Engine::Material& material) = 0;
    // Takes the component's value back from the parent graphic's material.
    virtual void ResetPropertyToDefault() = 0;
};

}  // namespace UIEffects
