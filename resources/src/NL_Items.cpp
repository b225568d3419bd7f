#include "resources/NL_Items.h"

#include "engine/bundles/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/net/WebRequest.h"
#include "resources/NResBase.h"
#include "zutil/ZFile.h"

namespace QX {

void UseBehaviorTreeAsset() {
    Engine::BehaviorTreeAssetBase::SetFactory(
        [](std::string name) -> Engine::Ref<Engine::BehaviorTreeAssetBase> { return Engine::New<BehaviorTreeAsset>(std::move(name)); });
}

std::shared_ptr<NL_Item> MakeLoader(NResType type) {
    switch (type) {
        case NResType::AB: return std::make_shared<NL_Item_AB>();
        case NResType::SceneObject: return std::make_shared<NL_Item_SceneObject>();
        case NResType::Material: return std::make_shared<NL_Item_Material>();
        case NResType::BehaviorTree: return std::make_shared<NL_Item_BehaviorTree>();
        case NResType::AnimationClip: return std::make_shared<NL_Item_AnimationClip>();
        case NResType::Text: return std::make_shared<NL_Item_Text>();
        case NResType::Bytes: return std::make_shared<NL_Item_Bytes>();
        case NResType::AudioClip: return std::make_shared<NL_Item_AudioClip>();
        case NResType::Texture: return std::make_shared<NL_Item_Texture>();
        default: return nullptr;
    }
}

// ---- shared steps ----

Engine::Routine NL_BundleItem::FromBundle(std::string location, void (*take)(NL_BundleItem&, Engine::AssetBundle&)) {
    std::shared_ptr<Engine::AssetBundleCreateRequest> request;
    try {
        request = Engine::AssetBundle::LoadFromFileAsync(location);
    } catch (const std::exception& e) {
        EndLoad_OnError(e.what());
        co_return;
    }
    co_await request;
    if (auto bundle = request->assetBundle())
        take(*this, *bundle);
    else
        LoadError("");
    EndLoad();
}

Engine::Routine NL_BundleItem::Packaged(Engine::Ref<Engine::Object> (*load)(const std::string&)) {
    try {
        _d->_dataU = load(_d->_fullPath_sys);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_WebItem::FromWeb(std::shared_ptr<Engine::WebRequest> (*start)(const std::string&),
                                    void (*take)(NL_Info&, const std::shared_ptr<Engine::WebRequest>&)) {
    std::shared_ptr<Engine::WebRequest> request;
    try {
        request = start(_d->_fullPath_www);
    } catch (const std::exception& e) {
        EndLoad_OnError(e.what());
        co_return;
    }
    co_await request;
    take(*_d, request);
    EndLoad();
}

namespace {

template <class T>
Engine::Ref<Engine::Object> LoadPackaged(const std::string& path) {
    return Engine::Resources::Load<T>(path);
}

void TakeBundle(NL_BundleItem& item, Engine::AssetBundle& bundle) { item._d->_dataU = Engine::Ref<Engine::AssetBundle>(&bundle); }
void TakeMainAsset(NL_BundleItem& item, Engine::AssetBundle& bundle) { item._d->_dataU = bundle.mainAsset(); }
void TakeFirstTemplate(NL_BundleItem& item, Engine::AssetBundle& bundle) {
    // The bundle stays open: the cache keeps the template, not the bundle.
    auto templates = bundle.LoadAllAssets<Engine::ObjectTemplate>();
    if (templates.empty())
        NL_Item::LoadError(*item._d, "the bundle holds no scene object template");
    else
        item._d->_dataU = templates.front();
}
void TakeTreeOfThePath(NL_BundleItem& item, Engine::AssetBundle& bundle) {
    item._d->_dataU = bundle.LoadAsset<BehaviorTreeAsset>(item._d->_path);
}

}  // namespace

// ---- bundles ----

Engine::Routine NL_Item_AB::Load_Resources() {
    EndLoad_OnError("");  // there are no packaged bundles
    co_return;
}

// The bundle itself is opened by its file-system path.
Engine::Routine NL_Item_AB::Load_Com() { return FromBundle(_d->_fullPath_sys, TakeBundle); }

Engine::Routine NL_Item_SceneObject::Load_Resources() {
    _d->_dataU = Engine::Resources::Load<Engine::ObjectTemplate>(_d->_fullPath_sys);
    if (!_d->_dataU) LoadError("文件不存在：" + _d->_fullPath_sys);
    EndLoad();
    co_return;
}
Engine::Routine NL_Item_SceneObject::Load_Com() { return FromBundle(_d->_fullPath_www, TakeFirstTemplate); }
Engine::Routine NL_Item_SceneObject::Load_PC() { return FromBundle(_d->_fullPath_sys, TakeFirstTemplate); }

Engine::Routine NL_Item_Material::Load_Resources() { return Packaged(LoadPackaged<Engine::Material>); }

Engine::Routine NL_Item_Material::Load_Com() {
    // Through the engine's download cache, keyed by the URL and the cache version.
    std::shared_ptr<Engine::WebRequest> request;
    try {
        request = Engine::WebRequest::GetAssetBundle(_d->_fullPath_www, static_cast<std::uint32_t>(NResBase::_verID));
    } catch (const std::exception& e) {
        EndLoad_OnError(e.what());
        co_return;
    }
    co_await request;
    if (auto bundle = request->assetBundle()) {
        _d->_dataU = bundle->mainAsset();
        request->Dispose();
    } else {
        LoadError("");
    }
    EndLoad();
}

// A local drive path: the bundle file is opened directly, without the download cache.
Engine::Routine NL_Item_Material::Load_PC() { return FromBundle(_d->_fullPath_sys, TakeMainAsset); }

Engine::Routine NL_Item_BehaviorTree::Load_Resources() { return Packaged(LoadPackaged<BehaviorTreeAsset>); }
Engine::Routine NL_Item_BehaviorTree::Load_Com() { return FromBundle(_d->_fullPath_www, TakeTreeOfThePath); }
Engine::Routine NL_Item_BehaviorTree::Load_PC() { return FromBundle(_d->_fullPath_sys, TakeTreeOfThePath); }

Engine::Routine NL_Item_AnimationClip::Load_Resources() { return Packaged(LoadPackaged<Engine::AnimationClip>); }
Engine::Routine NL_Item_AnimationClip::Load_Com() { return FromBundle(_d->_fullPath_www, TakeMainAsset); }
Engine::Routine NL_Item_AnimationClip::Load_PC() { return FromBundle(_d->_fullPath_sys, TakeMainAsset); }

// ---- web requests and files ----

std::string NL_Item_Text::RmvTxtBom(const std::string& e) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
    if (e.empty()) return {};
    if (!std::string_view(e).starts_with(bom)) return e;
    return e.substr(bom.size());
}

namespace {

// The packaged text asset at `path`; a missing one is an error.
Engine::Ref<Engine::TextAsset> PackagedText(const std::string& path) {
    auto asset = Engine::Resources::Load<Engine::TextAsset>(path);
    if (!asset) throw std::runtime_error("文件不存在：" + path);
    return asset;
}

}  // namespace

Engine::Routine NL_Item_Text::Load_Resources() {
    // The packaged form keeps a byte-order mark.
    try {
        auto asset = PackagedText(_d->_fullPath_sys);
        _d->_dataO = asset->text();
        Engine::DestroyImmediate(asset);  // unloads the text asset
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_Text::Load_Com() {
    // The request's error state is not consulted: the requester judges the text.
    return FromWeb(&Engine::WebRequest::Get, [](NL_Info& d, const std::shared_ptr<Engine::WebRequest>& r) {
        d._dataO = RmvTxtBom(r->text());
        r->Dispose();
    });
}

Engine::Routine NL_Item_Texture::Load_Resources() { return Packaged(LoadPackaged<Engine::Texture2D>); }

Engine::Routine NL_Item_Texture::Load_Com() {
    return FromWeb(&Engine::WebRequest::GetTexture, [](NL_Info& d, const std::shared_ptr<Engine::WebRequest>& r) {
        d._dataU = r->texture();
        r->Dispose();
    });
}

Engine::Routine NL_Item_AudioClip::Load_Resources() { return Packaged(LoadPackaged<Engine::AudioClip>); }

Engine::Routine NL_Item_AudioClip::Load_Com() {
    // The requester takes the sound from the request and releases it; nothing is cached.
    return FromWeb(&Engine::WebRequest::GetAudioClip,
                   [](NL_Info& d, const std::shared_ptr<Engine::WebRequest>& r) { d._dataO = r; });
}

Engine::Routine NL_Item_Bytes::Load_Resources() {
    try {
        auto asset = PackagedText(_d->_fullPath_sys);
        auto bytes = asset->bytes();
        _d->_dataO = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        Engine::DestroyImmediate(asset);  // unloads the text asset
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_Bytes::Load_PC() {
    try {
        if (auto bytes = ZFile::GetFileBytes(_d->_fullPath_sys)) _d->_dataO = std::move(*bytes);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_Bytes::Load_Com() {
    // A plain file read of the file-system path, also for a web address (which then fails).
    auto bytes = ZFile::GetFileBytes(_d->_fullPath_sys);
    if (!bytes) {
        EndLoad_OnError("文件不存在：" + _d->_fullPath_sys);
        co_return;
    }
    _d->_dataO = std::move(*bytes);
    co_await Engine::WaitForEndOfFrame{};
    EndLoad();
}

}  // namespace QX
