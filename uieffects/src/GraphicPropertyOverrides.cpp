/*
 * Carries a texture with its scale and offset to and from a material under one property id,
 * resolved on first use if the component never was enabled.
 */
#include "uieffects/GraphicPropertyOverrides.h"

namespace UIEffects {

std::string GraphicPropertyOverrideScaleAndOffset::DisplayName() const { return propertyName + " Scale Offset"; }

void GraphicPropertyOverrideScaleAndOffset::ApplyModifiedProperty(Engine::Material& material) {
    const int id = ResolvedPropertyId();
    material.SetTextureOffset(id, propertyValue.Offset());
    material.SetTextureScale(id, propertyValue.Scale());
    material.SetTexture(id, propertyValue.Texture);
}

bool GraphicPropertyOverrideScaleAndOffset::GetDefaultValue(const Engine::Material& material,
                                                            TextureScaleOffset& defaultValue) {
    const int id = ResolvedPropertyId();
    if (!material.HasTexture(id)) {
        // Scale 1 and offset 0 leave texture coordinates unchanged; a default-constructed value
        // would have scale 0 and collapse them to one point.
        defaultValue = TextureScaleOffset({}, {1, 1}, {0, 0});
        return false;
    }
    defaultValue =
        TextureScaleOffset(material.GetTexture(id), material.GetTextureScale(id), material.GetTextureOffset(id));
    return true;
}

}  // namespace UIEffects
