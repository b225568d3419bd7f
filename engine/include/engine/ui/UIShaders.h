#pragma once
// The built-in shaders of the UI, which the software renderer draws with (render/). Each is a
// Shader object with its declared properties; Shader::Find gives them by name at any time (they
// are made again when an engine reset has destroyed them).
//
//   "UI/Default"   _MainTex (texture), _Color (colour, white), _Stencil (float, 0).
//                  The graphic's texture sampled bilinearly, times the graphic's colour and
//                  _Color, blended source over.
//   "Svga/Matrix"  _MainTex (texture), _Color (colour, white), _Matrix32 (matrix, identity),
//                  _Stencil (float, 0). The quad's corners, taken as points of canvas space,
//                  are multiplied by _Matrix32 before rasterising (its z row and column are not
//                  used: positions are flattened to z 0); then as "UI/Default".
// Both draw a material whose "_Stencil" is n > 0 only inside the n-th mask above the graphic
// (see Mask.h). Main thread only.

#include <string_view>

#include "engine/assets/Material.h"

namespace Engine::UIShaders {

inline constexpr std::string_view kDefault = "UI/Default";
inline constexpr std::string_view kSvgaMatrix = "Svga/Matrix";

// The shader of that name (made and registered when it is not there yet).
Ref<Shader> Default();
Ref<Shader> SvgaMatrix();

}  // namespace Engine::UIShaders

namespace Engine::detail {
// The built-in shader of that name, newly made, or none for another name. Shader::Find
// registers what this gives for a name it does not hold.
Ref<Shader> MakeBuiltinShader(std::string_view name);
}  // namespace Engine::detail
