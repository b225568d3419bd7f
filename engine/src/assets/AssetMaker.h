#pragma once
// Makes the engine object of an asset's data: shared by asset bundles and packaged resources,
// which differ only in how they find the assets that an asset refers to.

#include <string>
#include <string_view>

#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/bundles/BundleFormat.h"

namespace Engine::detail {

// Finds the assets that others refer to by name. Names are never empty here.
class AssetResolver {
public:
    virtual ~AssetResolver() = default;
    virtual Ref<Texture2D> FindTexture(const std::string& name) = 0;
    virtual Ref<Material> FindMaterial(const std::string& name) = 0;
    // Never none: a shader nobody has is made under that name.
    virtual Ref<Shader> FindShader(const std::string& name) = 0;
    virtual Ref<RuntimeAnimatorController> FindController(const std::string& name) = 0;
};

// Main thread. The object of `asset`, named by its asset name. A decoded picture or sound is
// moved out of the data (else the encoded bytes are decoded now). None, with a warning that
// starts with `source`, when the data makes no object; a reference to a missing asset is left
// empty with a warning.
Ref<Object> MakeAsset(BundleAsset& asset, AssetResolver& resolver, std::string_view source);

}  // namespace Engine::detail
