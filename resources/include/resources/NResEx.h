#pragma once
// Two services for objects made from loaded content.
//
//   Shader re-binding: materials from asset bundles carry shader objects of their own.
//   SetTemplateShader walks an object tree and points every material it finds (renderer slots,
//   projector, UI graphic) at the application's shader of the same name, so content from
//   bundles draws with the application's shaders. A leading "SysEx/" in the material's shader
//   name is dropped for the lookup. Each distinct name is looked up once and remembered in
//   _shaders; a name the application lacks is remembered as standing for itself.
//
//   Mesh combining preparation: CombineStaticMeshs marks every object below a parent that is
//   not animated (no animator, or an animator without a controller) as static and lists them,
//   depth first, a node before its children, for the engine's combining of static meshes.
//
// Threads: main thread only; _shaders has no lock.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "resources/detail/ClassWide.h"

namespace QX {

struct NResEx {
    // Shader name as found on a material -> the shader that replaces it. Filled on first use of
    // each name, never emptied (but by QX::ResetForTests).
    static std::unordered_map<std::string, Engine::Ref<Engine::Shader>> _shaders;

    // The application's shader that stands for `s` (a present shader: an absent or destroyed
    // one is misuse, std::invalid_argument).
    static Engine::Ref<Engine::Shader> GetCheckShader(const Engine::Ref<Engine::Shader>& s);

    // Re-binds the shaders of `t`'s object and of every object below it, `t` first, then its
    // children in order. Shared materials are changed in place: every user of one sees it. A
    // material whose shader was destroyed is left as it is. A null `t` is misuse:
    // std::invalid_argument.
    static void SetTemplateShader(Engine::Transform* t);

    // Marks and lists the static objects of every child subtree of `parent` (not `parent`).
    // A null `parent` is misuse: std::invalid_argument.
    static std::vector<Engine::Ref<Engine::GameObject>> CombineStaticMeshs(Engine::Transform* parent);

private:
    // Marks and appends the static objects of the subtree of `parent`, `parent` included.
    static void SetChildMeshs(Engine::Transform* parent, std::vector<Engine::Ref<Engine::GameObject>>& list);
    static void Rebind(const Engine::Ref<Engine::Material>& material);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::unordered_map<std::string, Engine::Ref<Engine::Shader>> NResEx::_shaders =
    detail::ClassWide<&NResEx::_shaders>();

}  // namespace QX
