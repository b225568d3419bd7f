#include "resources/NL_Items.h"

#include "engine/AssetBundle.h"
#include "engine/Resources.h"
#include "engine/WebRequest.h"
#include "resources/NResBase.h"
#include "zutil/ZFile.h"

namespace QX {

namespace {

// Starts opening a bundle; an error raised by the start comes back as its message.
std::shared_ptr<Engine::AssetBundleCreateRequest> OpenBundle(const std::string& location, std::string& error) {
    try {
        return Engine::AssetBundle::LoadFromFileAsync(location);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace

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

// ---- bundles ----

Engine::Routine NL_Item_AB::Load_Resources() {
    // There are no packaged bundles.
    LoadError("");
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_AB::Load_Com() {
    std::string error;
    auto request = OpenBundle(_d->_fullPath_sys, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    if (auto bundle = request->assetBundle())
        _d->_dataU = bundle;
    else
        LoadError("");
    EndLoad();
}

Engine::Routine NL_Item_SceneObject::Load_Resources() {
    _d->_dataU = Engine::Resources::Load<Engine::ObjectTemplate>(_d->_fullPath_sys);
    if (!_d->_dataU) LoadError("文件不存在：" + _d->_fullPath_sys);
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_SceneObject::FromBundle(std::string location) {
    std::string error;
    auto request = OpenBundle(location, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    auto bundle = request->assetBundle();
    if (!bundle) {
        LoadError("");
    } else {
        // The bundle stays open: the cache keeps the template, not the bundle.
        auto templates = bundle->LoadAllAssets<Engine::ObjectTemplate>();
        if (templates.empty())
            LoadError("the bundle holds no scene object template");
        else
            _d->_dataU = templates.front();
    }
    EndLoad();
}

Engine::Routine NL_Item_Material::Load_Resources() {
    try {
        _d->_dataU = Engine::Resources::Load<Engine::Material>(_d->_fullPath_sys);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_Material::FromBundle(std::string url) {
    std::shared_ptr<Engine::WebRequest> request;
    try {
        request = Engine::WebRequest::GetAssetBundle(url, static_cast<std::uint32_t>(NResBase::_verID));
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

Engine::Routine NL_Item_Material::Load_PC() {
    // A local drive path: the bundle file is opened directly, without the download cache.
    std::string error;
    auto request = OpenBundle(_d->_fullPath_sys, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    if (auto bundle = request->assetBundle())
        _d->_dataU = bundle->mainAsset();
    else
        LoadError("");
    EndLoad();
}

Engine::Routine NL_Item_BehaviorTree::Load_Resources() {
    try {
        _d->_dataU = Engine::Resources::Load<BehaviorTreeAsset>(_d->_fullPath_sys);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_BehaviorTree::FromBundle(std::string location) {
    std::string error;
    auto request = OpenBundle(location, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    if (auto bundle = request->assetBundle())
        _d->_dataU = bundle->LoadAsset<BehaviorTreeAsset>(_d->_path);
    else
        LoadError("");
    EndLoad();
}

Engine::Routine NL_Item_AnimationClip::Load_Resources() {
    try {
        _d->_dataU = Engine::Resources::Load<Engine::AnimationClip>(_d->_fullPath_sys);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_AnimationClip::FromBundle(std::string location) {
    std::string error;
    auto request = OpenBundle(location, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    if (auto bundle = request->assetBundle())
        _d->_dataU = bundle->mainAsset();
    else
        LoadError("");
    EndLoad();
}

}  // namespace QX

// ---- web requests and files ----

namespace QX {

std::string NL_Item_Text::RmvTxtBom(const std::string& e) {
    // U+FEFF in UTF-8.
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (e.empty()) return {};
    if (!std::string_view(e).starts_with(bom)) return e;
    return e.substr(bom.size());
}

namespace {

// Starts a web request; an error raised by the start comes back as its message.
std::shared_ptr<Engine::WebRequest> StartRequest(std::shared_ptr<Engine::WebRequest> (*start)(const std::string&),
                                                 const std::string& url, std::string& error) {
    try {
        return start(url);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace

Engine::Routine NL_Item_Text::Load_Resources() {
    try {
        auto asset = Engine::Resources::Load<Engine::TextAsset>(_d->_fullPath_sys);
        if (!asset) throw std::runtime_error("文件不存在：" + _d->_fullPath_sys);
        _d->_dataO = asset->text();
        Engine::DestroyImmediate(asset);  // unloads the text asset
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_Text::Load_Com() {
    std::string error;
    auto request = StartRequest(&Engine::WebRequest::Get, _d->_fullPath_www, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    // The request's error state is not consulted: the requester judges the text.
    _d->_dataO = RmvTxtBom(request->text());
    request->Dispose();
    EndLoad();
}

Engine::Routine NL_Item_Texture::Load_Resources() {
    try {
        _d->_dataU = Engine::Resources::Load<Engine::Texture2D>(_d->_fullPath_sys);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_Texture::Load_Com() {
    std::string error;
    auto request = StartRequest(&Engine::WebRequest::GetTexture, _d->_fullPath_www, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    _d->_dataU = request->texture();
    request->Dispose();
    EndLoad();
}

Engine::Routine NL_Item_AudioClip::Load_Resources() {
    try {
        _d->_dataU = Engine::Resources::Load<Engine::AudioClip>(_d->_fullPath_sys);
    } catch (const std::exception& e) {
        LoadError(e.what());
    }
    EndLoad();
    co_return;
}

Engine::Routine NL_Item_AudioClip::Load_Com() {
    std::string error;
    auto request = StartRequest(&Engine::WebRequest::GetAudioClip, _d->_fullPath_www, error);
    if (!request) {
        EndLoad_OnError(error);
        co_return;
    }
    co_await request;
    // The requester takes the sound from the request and releases it; nothing is cached.
    _d->_dataO = request;
    EndLoad();
}

Engine::Routine NL_Item_Bytes::Load_Resources() {
    try {
        auto asset = Engine::Resources::Load<Engine::TextAsset>(_d->_fullPath_sys);
        if (!asset) throw std::runtime_error("文件不存在：" + _d->_fullPath_sys);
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
