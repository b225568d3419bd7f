/*
 * Opens asset bundles from disk and turns their plain data into engine objects on demand. A path
 * or file URL is resolved first, then the file is read and parsed, either on the calling thread or
 * on a pool thread through a request; both ways end in Create. A bundle indexes its entries by
 * name and makes an object when that asset is first asked for, through a resolver that calls back
 * into the bundle for the textures, materials, shaders and controllers the asset refers to.
 * Entries remember what they made, so later requests share it. Unload empties the bundle and then
 * destroys it.
 */
#include "engine/bundles/AssetBundle.h"

#include <filesystem>
#include <stdexcept>

#include "assets/AssetMaker.h"
#include "bundles/BundleFile.h"
#include "engine/net/Url.h"
#include "engine/services/ThreadPool.h"
#include "services/Files.h"

namespace Engine {

// ---- Reading bundle files ----

namespace detail {

std::optional<BundleContents> ReadBundleFile(const std::string& path, std::string* error) {
    // Collects the reason locally, so the helpers have somewhere to write even when the caller
    // passed a null error.
    std::string why;
    // A device would be read without end and a pipe wait for a writer.
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file passes. If status itself fails,
    // the type check is passed over and ReadWholeFile gives the reason.
    const auto type = std::filesystem::status(path, ec).type();
    if (!ec && type != std::filesystem::file_type::regular) {
        if (error) *error = path + " is not a regular file";
        return std::nullopt;
    }
    auto bytes = ReadWholeFile(path, &why);
    if (bytes) {
        if (auto contents = ReadBundle(*bytes, &why)) return contents;
        // A parse error from ReadBundle does not know the file, so the path is put in front; a
        // reading error is passed on as ReadWholeFile wrote it.
        why = path + ": " + why;
    }
    if (error) *error = std::move(why);
    return std::nullopt;
}

std::string BundlePath(const std::string& pathOrFileUrl) {
    if (pathOrFileUrl.empty()) throw std::invalid_argument("AssetBundle: no path given");
    // Text that is not a file URL is taken as a plain path and returned unchanged, unless "://"
    // shows it to be some other kind of URL.
    if (!Url::IsFileUrl(pathOrFileUrl)) {
        if (pathOrFileUrl.find("://") != std::string::npos)
            throw std::invalid_argument("AssetBundle: not a file URL: " + pathOrFileUrl);
        return pathOrFileUrl;
    }
    auto path = Url::FileUrlToPath(pathOrFileUrl);
    if (!path) throw std::invalid_argument("AssetBundle: not a file URL of this machine: " + pathOrFileUrl);
    return *path;
}

// "a/b.bundle" has its last slash at 1, so substr(2) gives "b.bundle". Without a slash the whole
// text is the name; a trailing slash gives an empty name.
std::string FileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace detail

// ---- AssetBundleCreateRequest ----

namespace {
class BundleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
const std::string noError;
}  // namespace

AssetBundleCreateRequest::AssetBundleCreateRequest(Tag, std::string path) : _path(std::move(path)) {}

// Run writes _error on a pool thread, so it is not handed out before the request is done. Until
// then the reference is to noError, which has static lifetime and so does not dangle.
const std::string& AssetBundleCreateRequest::error() const { return isDone() ? _error : noError; }

void AssetBundleCreateRequest::Run() {
    _contents = detail::ReadBundleFile(_path, &_error);
    // A failed read finishes the request with an exception that carries the same text as error().
    Finish(_contents ? nullptr : std::make_exception_ptr(BundleLoadError(_error)));
}

// Needs the contents a successful Run left behind: it dereferences _contents without a test. The
// reset then drops the moved-from data.
void AssetBundleCreateRequest::Complete() {
    _bundle = AssetBundle::Create(std::move(*_contents), detail::FileName(_path));
    _contents.reset();
}

// ---- AssetBundle ----

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& pathOrFileUrl) {
    auto request =
        std::make_shared<AssetBundleCreateRequest>(AssetBundleCreateRequest::Tag{}, detail::BundlePath(pathOrFileUrl));
    // The lambda holds its own shared_ptr, so the request lives until Run returns even if the
    // caller drops it. A bad path has already thrown from BundlePath on the calling thread, before
    // anything is queued.
    ThreadPool::Default().Queue([request] { request->Run(); });
    return request;
}

// Fails in two ways: a malformed path or URL throws from BundlePath, while a file that cannot be
// read or parsed gives an empty Ref and the reason in *error.
Ref<AssetBundle> AssetBundle::LoadFromFile(const std::string& pathOrFileUrl, std::string* error) {
    const std::string path = detail::BundlePath(pathOrFileUrl);
    auto contents = detail::ReadBundleFile(path, error);
    if (!contents) return {};
    return Create(std::move(*contents), detail::FileName(path));
}

Ref<AssetBundle> AssetBundle::Create(BundleContents contents, std::string name) {
    return New<AssetBundle>(std::move(contents), std::move(name));
}

void AssetBundle::SetBehaviorTreeFactory(BehaviorTreeAssetBase::Factory factory) {
    BehaviorTreeAssetBase::SetFactory(std::move(factory));
}

AssetBundle::AssetBundle(BundleContents contents, std::string name)
    : Object(std::move(name)), _mainAsset(std::move(contents.mainAsset)) {
    _entries.reserve(contents.assets.size());
    for (auto& asset : contents.assets) {
        // The size before the push is the index the new entry gets. This must come before the next
        // line, which moves the asset and its name away.
        _byName[asset.name].push_back(_entries.size());
        _entries.push_back(Entry{std::move(asset), {}, false});
    }
}

// Names come in bundle order, and a name shared by assets of different kinds is listed once for
// each of them.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    names.reserve(_entries.size());
    for (const auto& e : _entries) names.push_back(e.asset.name);
    return names;
}

// Assets may share a name, so the kind picks among them; for the same name and kind the first in
// the bundle wins.
const AssetBundle::Entry* AssetBundle::FindEntry(std::string_view name, AssetKind kind) const {
    auto it = _byName.find(std::string(name));
    if (it == _byName.end()) return nullptr;
    for (std::size_t i : it->second)
        if (_entries[i].asset.kind() == kind) return &_entries[i];
    return nullptr;
}

class AssetBundle::Resolver final : public detail::AssetResolver {
public:
    explicit Resolver(AssetBundle& bundle) : _bundle(bundle) {}

    template <class T>
    Ref<T> Find(const std::string& name, AssetKind kind) {
        const Entry* entry = _bundle.FindEntry(name, kind);
        if (!entry) return {};
        // Load takes an index, so the entry's pointer is turned back into its offset in _entries.
        return RefCast<T>(_bundle.Load(static_cast<std::size_t>(entry - _bundle._entries.data())));
    }
    Ref<Texture2D> FindTexture(const std::string& name) override { return Find<Texture2D>(name, AssetKind::Texture); }
    Ref<Material> FindMaterial(const std::string& name) override { return Find<Material>(name, AssetKind::Material); }
    Ref<RuntimeAnimatorController> FindController(const std::string& name) override {
        return Find<RuntimeAnimatorController>(name, AssetKind::AnimatorController);
    }
    Ref<Shader> FindShader(const std::string& name) override {
        // The bundle's own shader goes before a registered one, and one is created only when both
        // are lacking. Created shaders are kept by name in _madeShaders, so materials naming the
        // same shader share it and Unload can destroy it.
        if (auto own = Find<Shader>(name, AssetKind::Shader)) return own;
        if (auto registered = Shader::Find(name)) return registered;
        auto& made = _bundle._madeShaders[name];
        if (!made) made = Shader::Create(name);
        return made;
    }

private:
    AssetBundle& _bundle;
};

Ref<Object> AssetBundle::Load(std::size_t index) {
    Entry& entry = _entries[index];
    // Made before and still alive: the same object. Asset kinds refer to each other only in
    // one direction (templates to materials, materials and sprites to textures), so making
    // the referred assets here never comes back to this entry.
    // An asset whose data made no object is not tried again.
    if (entry.made && (entry.object || !entry.object.WasAssigned())) return entry.object;
    Resolver resolver(*this);
    // MakeAsset may call back into Load for other entries through the resolver. The reference to
    // this entry stays valid because _entries does not grow after the constructor.
    entry.object = detail::MakeAsset(entry.asset, resolver, "AssetBundle \"" + name() + "\"");
    // Set after MakeAsset, so an exception from it leaves the entry untried and the next Load
    // starts again.
    entry.made = true;
    return entry.object;
}

Ref<Object> AssetBundle::mainAsset() {
    if (_mainAsset.empty()) return {};
    auto it = _byName.find(_mainAsset);
    if (it == _byName.end()) return {};
    // Several kinds may carry the main asset's name; the first that yields an object is returned.
    for (std::size_t i : it->second)
        if (auto object = Load(i)) return object;
    return {};
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // The objects are gathered before the containers are cleared, since the entries are the way to
    // reach them. Shaders found through Shader::Find are not in _madeShaders and so are left
    // alone.
    std::vector<Ref<Object>> made;
    if (unloadAllLoadedObjects) {
        for (auto& e : _entries)
            if (e.object) made.push_back(e.object);
        for (auto& [name, shader] : _madeShaders)
            if (shader) made.emplace_back(shader);
    }
    _entries.clear();
    _byName.clear();
    _madeShaders.clear();
    for (const auto& object : made) DestroyImmediate(object);
    // Last: outside a frame this frees the bundle before it returns.
    DestroyImmediate(this);
}

}  // namespace Engine
