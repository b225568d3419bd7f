#pragma once
// The loaders of each kind.
//
//   bundles and assets from bundles: NL_Item_AB, NL_Item_SceneObject, NL_Item_Material,
//       NL_Item_BehaviorTree, NL_Item_AnimationClip
//   through web requests or files: NL_Item_Text, NL_Item_Texture, NL_Item_AudioClip,
//       NL_Item_Bytes
//
// The bundle kinds also load a local drive path, like the file form, from the file-system
// path; a bundle that opens but holds no template ends the template load with an error line.

#include <memory>
#include <string>

#include "engine/bundles/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/net/WebRequest.h"
#include "resources/NL_Item.h"

namespace QX {

// The system's stand-alone behaviour-tree asset.
class BehaviorTreeAsset final : public Engine::BehaviorTreeAssetBase {
public:
    explicit BehaviorTreeAsset(std::string name) : BehaviorTreeAssetBase(std::move(name)) {}
};

// Makes the engine's bundles and packaged resources make their behaviour trees as
// BehaviorTreeAsset. Done by the manager when it is made.
void UseBehaviorTreeAsset();

// A new loader of the kind, or none for a kind without one.
std::shared_ptr<NL_Item> MakeLoader(NResType type);

// What the bundle loaders share: the opening of a bundle file by path or URL, then a step that
// takes the result from the bundle.
class NL_BundleItem : public NL_Item {
protected:
    // Opens the bundle at `location` and waits for it; with a bundle, `take` sets the result;
    // without one (or when the opening cannot start), the load error line. Then the end.
    Engine::Routine FromBundle(std::string location, void (*take)(NL_BundleItem&, Engine::AssetBundle&));
    // The packaged form: `load` gives the resource at the file-system path; an error it raises
    // is logged as a load error. Then the end.
    Engine::Routine Packaged(Engine::Ref<Engine::Object> (*load)(const std::string&));
};

class NL_Item_AB final : public NL_BundleItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override { return Load_Com(); }
};

class NL_Item_SceneObject final : public NL_BundleItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_Material final : public NL_BundleItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_BehaviorTree final : public NL_BundleItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_AnimationClip final : public NL_BundleItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

// What the web loaders share: a web request of the URL form, then a step that takes the result.
class NL_WebItem : public NL_BundleItem {
protected:
    // Starts the request with `start` and waits for it; `take` takes the result (and releases the
    // request unless it keeps it). An error raised by the start ends the load with the error line.
    Engine::Routine FromWeb(std::shared_ptr<Engine::WebRequest> (*start)(const std::string&),
                            void (*take)(NL_Info&, const std::shared_ptr<Engine::WebRequest>&));
};

class NL_Item_Text final : public NL_WebItem {
public:
    // The text without one leading byte-order mark.
    static std::string RmvTxtBom(const std::string& e);

protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
};

class NL_Item_Texture final : public NL_WebItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
};

class NL_Item_AudioClip final : public NL_WebItem {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
};

class NL_Item_Bytes final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

}  // namespace QX
