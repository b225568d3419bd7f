#pragma once
// The 4x4 matrix value type.

#include <array>
#include <cstddef>

namespace Engine {

// Column-major 4x4 matrix; m[column * 4 + row].
struct Matrix4x4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr Matrix4x4 Identity() { return {}; }
    float& At(int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }
    float At(int row, int column) const { return m[static_cast<size_t>(column * 4 + row)]; }
    constexpr bool operator==(const Matrix4x4&) const = default;
};

}  // namespace Engine
