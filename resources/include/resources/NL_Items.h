#pragma once
// The loaders of each kind, all derived from NL_Item.
//
//   bundles and assets from bundles: NL_Item_AB, NL_Item_SceneObject, NL_Item_Material,
//       NL_Item_BehaviorTree, NL_Item_AnimationClip
//   through web requests or files: NL_Item_Text, NL_Item_Texture, NL_Item_AudioClip,
//       NL_Item_Bytes
//
// A local drive path loads like the file form, from the file-system path: the bundle kinds open
// the bundle file there, text, textures and sounds make a web request of its file URL, bytes
// are read directly. A bundle that opens but holds no template ends the template load with an
// error line. Main thread only.

#include <memory>
#include <string>

#include "engine/assets/Assets.h"
#include "resources/NL_Item.h"

namespace QX {

// The system's stand-alone behaviour-tree asset.
class BehaviorTreeAsset final : public Engine::BehaviorTreeAssetBase {
public:
    explicit BehaviorTreeAsset(std::string name) : BehaviorTreeAssetBase(std::move(name)) {}
};

namespace detail {

// Makes the engine's bundles and packaged resources make their behaviour trees as
// BehaviorTreeAsset. Done by the manager when it is made.
void UseBehaviorTreeAsset();

// A new loader of the kind, or none for a kind without one.
std::shared_ptr<NL_Item> MakeLoader(NResType type);

}  // namespace detail

class NL_Item_AB final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override { return Load_Com(); }
};

class NL_Item_SceneObject final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_Material final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_BehaviorTree final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_AnimationClip final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_Text final : public NL_Item {
public:
    // The text without one leading byte-order mark.
    static std::string RmvTxtBom(const std::string& e);

protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_Texture final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_AudioClip final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

class NL_Item_Bytes final : public NL_Item {
protected:
    Engine::Routine Load_Resources() override;
    Engine::Routine Load_Com() override;
    Engine::Routine Load_PC() override;
};

}  // namespace QX
