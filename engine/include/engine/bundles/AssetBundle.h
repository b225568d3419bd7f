#pragma once
// Asset bundles: files of named, typed assets in the engine's bundle format (BundleFormat.h).
//
//     auto request = Engine::AssetBundle::LoadFromFileAsync("file:///data/ab/ui.ab");
//     co_await request;                                   // inside a routine
//     if (auto bundle = request->assetBundle()) {
//         auto panel = bundle->LoadAsset<Engine::ObjectTemplate>("ui/panel");
//         bundle->Unload(false);                          // the panel stays
//     }
//
// A bundle makes the engine object of an asset the first time it is loaded (by LoadAsset,
// LoadAllAssets or mainAsset, or as what another loaded asset refers to) and gives that same
// object on every later load; an object that has been destroyed since is made anew. Unloading
// frees the bundle, and with unloadAllLoadedObjects also destroys every object it made.
//
// A material's shader is the bundle's shader asset of that name, else the application's
// registered shader (Shader::Find), else a new unregistered shader of that name, made once per
// bundle. Behaviour trees are made by the application's factory (SetBehaviorTreeFactory).
// A reference that names no asset of the bundle is left empty, with a warning in the log.
//
// Main thread only, like every engine object; only the reading of an asynchronous opening runs
// elsewhere.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"

namespace Engine {

class AssetBundle;

// The opening of a bundle file. Once done: a bundle, or none and failed() with the reason.
class AssetBundleCreateRequest final : public AsyncOperation {
    struct Tag {};

public:
    // Main thread. The bundle, once done; none before, and for a file that is not a bundle.
    Ref<AssetBundle> assetBundle() const { return isDone() ? _bundle : Ref<AssetBundle>(); }
    // Main thread, once done: why no bundle came ("" when one did).
    const std::string& error() const;
    // The file-system path read.
    const std::string& path() const { return _path; }

    AssetBundleCreateRequest(Tag, std::string path);

protected:
    void Complete() override;

private:
    friend class AssetBundle;
    void Run();  // on a worker: reads and parses

    std::string _path;
    // Written by the worker before Finish, read by the main thread after: no lock needed.
    std::optional<BundleContents> _contents;
    std::string _error;
    Ref<AssetBundle> _bundle;  // main thread
};

class AssetBundle final : public Object {
public:
    // Opens a bundle file given by a file-system path or a file URL ("file:///a/b.ab",
    // percent escapes decoded). The file is read, inflated, parsed and its pictures and sounds
    // decoded on the thread pool; the bundle object is made on the main thread when the request
    // becomes done. Throws std::invalid_argument for an empty text or a URL that is not a file
    // URL of this machine.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& pathOrFileUrl);
    // The same, read at once on the calling (main) thread; none with the reason in *error.
    static Ref<AssetBundle> LoadFromFile(const std::string& pathOrFileUrl, std::string* error = nullptr);
    // A bundle of contents read already (their pictures and sounds decoded or not).
    static Ref<AssetBundle> Create(BundleContents contents, std::string name = {});

    // What bundles and packaged resources make their behaviour trees with (see
    // BehaviorTreeAssetBase::SetFactory); an empty function restores the engine's default.
    static void SetBehaviorTreeFactory(BehaviorTreeAssetBase::Factory factory);

    // The main asset's name, "" when the bundle has none.
    const std::string& mainAssetName() const { return _mainAsset; }
    // Every asset's name, in bundle order.
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view name) const { return _byName.find(std::string(name)) != _byName.end(); }

    // Every asset that is a T, in bundle order (Object for all).
    template <class T = Object>
    std::vector<Ref<T>> LoadAllAssets();
    // The first asset of that name that is a T; none when there is none.
    template <class T = Object>
    Ref<T> LoadAsset(std::string_view name);
    // The asset named as the main asset (the first of that name); none when there is none.
    Ref<Object> mainAsset();

    // Frees the bundle: this object is destroyed at once, and with unloadAllLoadedObjects every
    // object made from it too; without, those objects stay as they are.
    void Unload(bool unloadAllLoadedObjects);

    AssetBundle(BundleContents contents, std::string name);

private:
    struct Entry {
        BundleAsset asset;
        Ref<Object> object;  // made on first load
        bool made = false;
    };
    class Resolver;

    Ref<Object> Load(std::size_t index);
    const Entry* FindEntry(std::string_view name, AssetKind kind) const;

    std::string _mainAsset;
    std::vector<Entry> _entries;
    std::unordered_map<std::string, std::vector<std::size_t>> _byName;  // entry indices, in order
    std::unordered_map<std::string, Ref<Shader>> _madeShaders;          // shaders nobody had
};

template <class T>
std::vector<Ref<T>> AssetBundle::LoadAllAssets() {
    std::vector<Ref<T>> out;
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (AssetKindMayBe<T>(_entries[i].asset.kind()))
            if (auto object = RefCast<T>(Load(i))) out.push_back(std::move(object));
    return out;
}

template <class T>
Ref<T> AssetBundle::LoadAsset(std::string_view name) {
    auto it = _byName.find(std::string(name));
    if (it == _byName.end()) return {};
    for (std::size_t i : it->second)
        if (AssetKindMayBe<T>(_entries[i].asset.kind()))
            if (auto object = RefCast<T>(Load(i))) return object;
    return {};
}

}  // namespace Engine
