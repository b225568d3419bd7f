/*
 * Builds the built-in UI shaders by name, with the properties and defaults their materials start
 * from, and looks them up through Shader::Find.
 */
#include "engine/ui/UIShaders.h"

#include <string>

namespace Engine {

namespace detail {

Ref<Shader> MakeBuiltinShader(std::string_view name) {
    const ShaderProperty mainTex{"_MainTex", ShaderPropertyType::Texture, Ref<Texture>()};
    const ShaderProperty color{"_Color", ShaderPropertyType::Color, Color::White()};
    // Graphic::StencilVariant writes the mask depth into this property by name, so both shaders
    // declare it.
    const ShaderProperty stencil{"_Stencil", ShaderPropertyType::Float, 0.0f};
    if (name == UIShaders::kDefault) return Shader::Create(std::string(name), {mainTex, color, stencil});
    if (name == UIShaders::kSvgaMatrix)
        return Shader::Create(
            std::string(name),
            {mainTex, color, {"_Matrix32", ShaderPropertyType::Matrix, Matrix4x4::Identity()}, stencil});
    // An unknown name gives an empty handle, not an error.
    return {};
}

}  // namespace detail

namespace UIShaders {

Ref<Shader> Default() { return Shader::Find(kDefault); }
Ref<Shader> SvgaMatrix() { return Shader::Find(kSvgaMatrix); }

}  // namespace UIShaders

}  // namespace Engine
