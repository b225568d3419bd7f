#pragma once
// The value of a texture property together with its scale and offset, as the scale-and-offset
// property component holds it. A plain value; main thread only (it holds a texture handle).

#include <utility>

#include "engine/assets/Assets.h"
#include "engine/core/Object.h"
#include "engine/core/Vector.h"

namespace UIEffects {

struct TextureScaleOffset {
    Engine::Ref<Engine::Texture> Texture;  // or none
    Engine::Vector4 ScaleOffset;           // scale in x and y, offset in z and w

    // No texture and four zeros.
    TextureScaleOffset() = default;
    TextureScaleOffset(Engine::Ref<Engine::Texture> texture, Engine::Vector2 scale, Engine::Vector2 offset)
        : Texture(std::move(texture)), ScaleOffset(scale.x, scale.y, offset.x, offset.y) {}

    Engine::Vector2 Scale() const noexcept { return {ScaleOffset.x, ScaleOffset.y}; }
    Engine::Vector2 Offset() const noexcept { return {ScaleOffset.z, ScaleOffset.w}; }

    // The same texture (destroyed ones count as none) and the same four numbers, exactly.
    bool operator==(const TextureScaleOffset& other) const noexcept {
        return Texture == other.Texture && ScaleOffset == other.ScaleOffset;
    }
};

}  // namespace UIEffects
