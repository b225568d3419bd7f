/*
 * Keeps loaded engine objects in one table keyed by id and passes text and byte requests on to
 * NRes_LoadM. That loader asks Find first and answers from GetRes when an entry exists, so an id
 * must equal the path later requested. An entry counts only while its object is alive: Find
 * reports a dead one as absent, and AddRes may replace it.
 */
#include "resources/NResBase.h"

#include "engine/assets/Assets.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "resources/NResPath.h"
#include "resources/NRes_LoadM.h"
#include "zutil/NDir.h"

namespace QX {

void UseApplicationFolders() {
    NDir::SetBaseFolders(Engine::Application::persistentDataPath(), Engine::Application::streamingAssetsPath());
}

void NResBase::NResData::Unload(bool unloadAll) {
    Engine::Object* object = _d.Get();
    if (!object) return;
    // Only a bundle uses unloadAll; the flag changes nothing for other objects.
    if (auto* bundle = dynamic_cast<Engine::AssetBundle*>(object)) {
        bundle->Unload(unloadAll);
        return;
    }
    // Our engine has no separate permission to destroy assets: a texture, and outside the
    // editor any other object, is destroyed at once.
    if (dynamic_cast<Engine::Texture2D*>(object) || !IsEditor) Engine::DestroyImmediate(object);
}

void NResBase::AddRes(const std::string& id, const Engine::Ref<Engine::Object>& e) {
    if (!e) return;
    auto it = _data.find(id);
    if (it != _data.end() && it->second._d) return;  // a live entry stays
    NResData entry;
    entry._id = id;
    entry._d = e;
    entry._createTime = static_cast<float>(Engine::Time::realtimeSinceStartup());
    entry._isBundle = dynamic_cast<const Engine::AssetBundle*>(e.Get()) != nullptr;
    _data.insert_or_assign(id, std::move(entry));
}

// The pointer leads into _data, so don't keep it across a call that adds or unloads entries.
const NResBase::NResData* NResBase::Find(const std::string& id) {
    auto it = _data.find(id);
    return it != _data.end() && it->second._d ? &it->second : nullptr;
}

Engine::Ref<Engine::Object> NResBase::GetAB(const std::string& id) {
    const NResData* entry = Find(id);
    return entry ? entry->_d : Engine::Ref<Engine::Object>();
}

Engine::Ref<Engine::Object> NResBase::GetRes(const NResData& entry) {
    // The cast relies on _isBundle, which AddRes took from the object's real type, and the entry
    // must be live, as one from Find is.
    if (entry._isBundle) return static_cast<Engine::AssetBundle*>(entry._d.Get())->mainAsset();
    return entry._d;
}

Engine::Ref<Engine::Object> NResBase::GetRes(const std::string& id) {
    const NResData* entry = Find(id);
    return entry ? GetRes(*entry) : Engine::Ref<Engine::Object>();
}

void NResBase::Unload(const std::string& name, bool unloadAll) {
    auto it = _data.find(name);
    if (it == _data.end()) return;
    // The entry leaves the table before its object is unloaded, so a lookup made meanwhile no
    // longer finds it.
    NResData entry = std::move(it->second);
    _data.erase(name);
    entry.Unload(unloadAll);
}

void NResBase::UnloadAll() {
    for (auto& [id, entry] : _data) entry.Unload(true);
    _data.clear();
}

void NResBase::UnloadList(const std::vector<std::string>* fs, bool unloadAll) {
    if (!fs) return;
    // The list holds bare bundle names, like those NRes_LoadAB::Load returns; P_AB rebuilds the
    // path each was requested under.
    for (const auto& name : *fs) Unload(NResPath::P_AB(name), unloadAll);
}

void NResBase::Load_Text(const std::string& path, std::function<void(std::optional<std::string>)> onEnd) {
    NRes_LoadM::Load(path, NResType::Text, NResPathType::None, [onEnd = std::move(onEnd)](NL_Info* e) {
        // An empty path arrives here as a null record and ends as nullopt. The text is copied
        // because the record is cleared and reused after the callbacks.
        const std::string* text = e ? e->Text() : nullptr;
        onEnd(text ? std::optional<std::string>(*text) : std::nullopt);
    });
}

void NResBase::Load_Bytes(const std::string& path,
                          std::function<void(std::optional<std::vector<std::uint8_t>>)> onEnd) {
    Load_Bytes(path, NResPathType::None, std::move(onEnd));
}

void NResBase::Load_Bytes(const std::string& path, NResPathType pathType,
                          std::function<void(std::optional<std::vector<std::uint8_t>>)> onEnd) {
    NRes_LoadM::Load(path, NResType::Bytes, pathType, [onEnd = std::move(onEnd)](NL_Info* e) {
        const auto* bytes = e ? e->BytesData() : nullptr;
        onEnd(bytes ? std::optional<std::vector<std::uint8_t>>(*bytes) : std::nullopt);
    });
}

}  // namespace QX
