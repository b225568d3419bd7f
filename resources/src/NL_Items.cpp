#include "resources/NL_Items.h"

#include "engine/assets/Resources.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/net/WebRequest.h"
#include "resources/NResBase.h"
#include "zutil/FileUrl.h"
#include "zutil/ZFile.h"

namespace QX {

namespace detail {

void UseBehaviorTreeAsset() {
    Engine::BehaviorTreeAssetBase::SetFactory([](std::string name) -> Engine::Ref<Engine::BehaviorTreeAssetBase> {
        return Engine::New<BehaviorTreeAsset>(std::move(name));
    });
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

// The steps the loaders share. Each routine ends its load once.
struct LoadSteps {
    using TakeFromBundle = void (*)(NL_Info&, Engine::AssetBundle&);
    using StartRequest = std::shared_ptr<Engine::WebRequest> (*)(const std::string&);
    using TakeFromRequest = void (*)(NL_Info&, const std::shared_ptr<Engine::WebRequest>&);
    enum class Where { Url, FilePath };  // the record's URL form, or the file URL of its file-system path

    // Opens the bundle at `location` (a path or a file URL) and waits for it; with a bundle,
    // `take` sets the result; without one (or when the opening cannot start), the load error
    // line. Then the end.
    static Engine::Routine FromBundle(NL_Item& item, std::string location, TakeFromBundle take) {
        std::shared_ptr<Engine::AssetBundleCreateRequest> request;
        try {
            request = Engine::AssetBundle::LoadFromFileAsync(location);
        } catch (const std::exception& e) {
            item.EndLoad_OnError(e.what());
            co_return;
        }
        co_await request;
        if (auto bundle = request->assetBundle())
            take(*item._d, *bundle);
        else
            item.LoadError(request->error());  // the reader's reason, so that the log says why
        item.EndLoad();
    }

    // The packaged form: `load` gives the resource at the file-system path; an error it raises
    // is logged as a load error. Then the end.
    static Engine::Routine Packaged(NL_Item& item, Engine::Ref<Engine::Object> (*load)(const std::string&)) {
        try {
            item._d->_dataU = load(item._d->_fullPath_sys);
        } catch (const std::exception& e) {
            item.LoadError(e.what());
        }
        item.EndLoad();
        co_return;
    }

    // Starts a web request with `start` and waits for it; `take` takes the result (and releases
    // the request unless it keeps it). An error raised by the start ends the load with the error
    // line.
    static Engine::Routine FromWeb(NL_Item& item, Where where, StartRequest start, TakeFromRequest take) {
        std::shared_ptr<Engine::WebRequest> request;
        try {
            request = start(where == Where::Url ? item._d->_fullPath_www : FileUrl(item._d->_fullPath_sys));
        } catch (const std::exception& e) {
            item.EndLoad_OnError(e.what());
            co_return;
        }
        co_await request;
        take(*item._d, request);
        item.EndLoad();
    }

    // Reads the file at the file-system path into _dataO; a file that cannot be read is logged
    // as a load error and gives false.
    static bool ReadFile(NL_Item& item) {
        try {
            if (auto bytes = ZFile::GetFileBytes(item._d->_fullPath_sys)) {
                item._d->_dataO = std::move(*bytes);
                return true;
            }
            item.LoadError("文件不存在：" + item._d->_fullPath_sys);
        } catch (const std::exception& e) {
            item.LoadError(e.what());
        }
        return false;
    }
};

}  // namespace detail

using detail::LoadSteps;

namespace {

template <class T>
Engine::Ref<Engine::Object> LoadPackaged(const std::string& path) {
    return Engine::Resources::Load<T>(path);
}

void TakeBundle(NL_Info& d, Engine::AssetBundle& bundle) { d._dataU = Engine::Ref<Engine::AssetBundle>(&bundle); }
void TakeMainAsset(NL_Info& d, Engine::AssetBundle& bundle) { d._dataU = bundle.mainAsset(); }
void TakeFirstTemplate(NL_Info& d, Engine::AssetBundle& bundle) {
    // The bundle stays open: the cache keeps the template, not the bundle.
    auto templates = bundle.LoadAllAssets<Engine::ObjectTemplate>();
    if (templates.empty())
        NL_Item::LoadError(d, "the bundle holds no scene object template");
    else
        d._dataU = templates.front();
}
// clang-format off
void TakeTreeOfThePath(NL_Info& d, Engine::AssetBundle& bundle) { d._dataU = bundle.LoadAsset<BehaviorTreeAsset>(d._path); }

}  // namespace

// ---- bundles ----

Engine::Routine NL_Item_AB::Load_Resources() {
    // clang-format on
    EndLoad_OnError("");  // there are no packaged bundles
    co_return;
}

// The bundle itself is opened by its file-system path.
Engine::Routine NL_Item_AB::Load_Com() { return LoadSteps::FromBundle(*this, _d->_fullPath_sys, TakeBundle); }

Engine::Routine NL_Item_SceneObject::Load_Resources() {
    _d->_dataU = Engine::Resources::Load<Engine::ObjectTemplate>(_d->_fullPath_sys);
    if (!_d->_dataU) LoadError("文件不存在：" + _d->_fullPath_sys);
    EndLoad();
    co_return;
}
Engine::Routine NL_Item_SceneObject::Load_Com() {
    return LoadSteps::FromBundle(*this, _d->_fullPath_www, TakeFirstTemplate);
}
Engine::Routine NL_Item_SceneObject::Load_PC() {
    return LoadSteps::FromBundle(*this, _d->_fullPath_sys, TakeFirstTemplate);
}

Engine::Routine NL_Item_Material::Load_Resources() {
    return LoadSteps::Packaged(*this, LoadPackaged<Engine::Material>);
}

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
        LoadError(request->error());  // the reader's reason, so that the log says why
    }
    EndLoad();
}

// A local drive path: the bundle file is opened directly, without the download cache.
Engine::Routine NL_Item_Material::Load_PC() { return LoadSteps::FromBundle(*this, _d->_fullPath_sys, TakeMainAsset); }

Engine::Routine NL_Item_BehaviorTree::Load_Resources() {
    return LoadSteps::Packaged(*this, LoadPackaged<BehaviorTreeAsset>);
}
Engine::Routine NL_Item_BehaviorTree::Load_Com() {
    return LoadSteps::FromBundle(*this, _d->_fullPath_www, TakeTreeOfThePath);
}
Engine::Routine NL_Item_BehaviorTree::Load_PC() {
    return LoadSteps::FromBundle(*this, _d->_fullPath_sys, TakeTreeOfThePath);
}

Engine::Routine NL_Item_AnimationClip::Load_Resources() {
    return LoadSteps::Packaged(*this, LoadPackaged<Engine::AnimationClip>);
}
Engine::Routine NL_Item_AnimationClip::Load_Com() {
    return LoadSteps::FromBundle(*this, _d->_fullPath_www, TakeMainAsset);
}
Engine::Routine NL_Item_AnimationClip::Load_PC() {
    return LoadSteps::FromBundle(*this, _d->_fullPath_sys, TakeMainAsset);
}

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

// The request's error state is not consulted: the requester judges the text.
void TakeText(NL_Info& d, const std::shared_ptr<Engine::WebRequest>& r) {
    d._dataO = NL_Item_Text::RmvTxtBom(r->text());
    r->Dispose();
}
void TakeTexture(NL_Info& d, const std::shared_ptr<Engine::WebRequest>& r) {
    d._dataU = r->texture();
    r->Dispose();
}
// The requester takes the sound from the request and releases it; nothing is cached.
void TakeSoundRequest(NL_Info& d, const std::shared_ptr<Engine::WebRequest>& r) { d._dataO = r; }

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
    return LoadSteps::FromWeb(*this, LoadSteps::Where::Url, &Engine::WebRequest::Get, TakeText);
}
Engine::Routine NL_Item_Text::Load_PC() {
    return LoadSteps::FromWeb(*this, LoadSteps::Where::FilePath, &Engine::WebRequest::Get, TakeText);
}

Engine::Routine NL_Item_Texture::Load_Resources() {
    return LoadSteps::Packaged(*this, LoadPackaged<Engine::Texture2D>);
}
Engine::Routine NL_Item_Texture::Load_Com() {
    return LoadSteps::FromWeb(*this, LoadSteps::Where::Url, &Engine::WebRequest::GetTexture, TakeTexture);
}
Engine::Routine NL_Item_Texture::Load_PC() {
    return LoadSteps::FromWeb(*this, LoadSteps::Where::FilePath, &Engine::WebRequest::GetTexture, TakeTexture);
}

Engine::Routine NL_Item_AudioClip::Load_Resources() {
    return LoadSteps::Packaged(*this, LoadPackaged<Engine::AudioClip>);
}
Engine::Routine NL_Item_AudioClip::Load_Com() {
    return LoadSteps::FromWeb(*this, LoadSteps::Where::Url, &Engine::WebRequest::GetAudioClip, TakeSoundRequest);
}
Engine::Routine NL_Item_AudioClip::Load_PC() {
    return LoadSteps::FromWeb(*this, LoadSteps::Where::FilePath, &Engine::WebRequest::GetAudioClip, TakeSoundRequest);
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

// Read at once; a missing file is logged like in the file form.
Engine::Routine NL_Item_Bytes::Load_PC() {
    LoadSteps::ReadFile(*this);
    EndLoad();
    co_return;
}

// A plain file read of the file-system path, also for a web address (which then fails). The
// bytes are reported at the end of the frame, a failure at once.
Engine::Routine NL_Item_Bytes::Load_Com() {
    if (!LoadSteps::ReadFile(*this)) {
        EndLoad();
        co_return;
    }
    co_await Engine::WaitForEndOfFrame{};
    EndLoad();
}

}  // namespace QX
