#pragma once
// The vertex record of UI meshes: position, normal, tangent, colour and four texture
// coordinate sets. A plain value; any thread.

#include "engine/core/Color.h"
#include "engine/core/Vector.h"

namespace Engine {

struct UIVertex {
    Vector3 position{0, 0, 0};
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
    Color32 color{255, 255, 255, 255};
    Vector4 uv0{};
    Vector4 uv1{};
    Vector4 uv2{};
    Vector4 uv3{};

    // The default UI vertex: position 0, normal (0, 0, -1), tangent (1, 0, 0, -1), white, every
    // texture coordinate 0. A default-made UIVertex is the same.
    static constexpr UIVertex simpleVert() { return {}; }

    constexpr bool operator==(const UIVertex&) const = default;
};

}  // namespace Engine
