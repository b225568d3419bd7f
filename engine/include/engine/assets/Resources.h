#pragma once
// Packaged resources: asset source files in the application's resources folder
// (Application::resourcesPath()), addressed by their path below it without the kind's suffix,
// in the source forms of BundleFormat.h: Load<Texture2D>("ui/icon") reads "ui/icon.png" (or
// .jpg, .jpeg), Load<Material>("ui/button") reads "ui/button.material.txtpb".
//
// A material's textures, a sprite's texture and a template's materials and controllers are
// other resources, named by their paths; a material's shader is the resource shader of that
// path, else the application's registered one, else a new unregistered shader of that name.
// Behaviour trees are made by the application's factory (BehaviorTreeAssetBase::SetFactory).
//
// Loaded objects are kept by path and kind while they live: loading the same path again gives
// the same object until it is destroyed. A missing resource gives none; so does a path that
// is absolute or climbs out of the folder ("..").
//
// Main thread only; files are read at once, on the calling thread.

#include <string_view>

#include "engine/assets/Assets.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/core/Object.h"

namespace Engine {

struct Resources {
    // The resource of that kind at `path`; none when there is none or it does not load (the
    // reason of a file that does not load goes to the log as a warning).
    static Ref<Object> Load(std::string_view path, AssetKind kind);
    // The first resource at `path` that is a T, trying the kinds that can be one in the order
    // of AllAssetKinds (Object: any kind).
    template <class T = Object>
    static Ref<T> Load(std::string_view path);

    // Forgets every kept object (the objects themselves stay).
    static void ClearCache();
};

template <class T>
Ref<T> Resources::Load(std::string_view path) {
    for (AssetKind kind : AllAssetKinds)
        if (AssetKindMayBe<T>(kind))
            if (auto object = RefCast<T>(Load(path, kind))) return object;
    return {};
}

}  // namespace Engine
