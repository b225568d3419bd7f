#pragma once
// Web requests: downloads of a file URL ("file:///...") or a web address ("http://...",
// "https://...") as an asynchronous engine operation.
//
//     auto request = Engine::WebRequest::Get(url);
//     co_await request;                       // inside a routine
//     if (!request->isError()) Use(request->text());
//     request->Dispose();
//
// The download runs off the main thread (file reads on the thread pool, web addresses through
// the HTTP download client); the request becomes done at the next frame after it ended. A
// finished request offers its body as text or bytes, a texture decoded from it, or a sound
// clip decoded from it (WAV); GetTexture and GetAudioClip decode on a worker already, Get
// decodes on the main thread when texture() or audioClip() is first asked. Objects are made on
// the main thread, once per request. An HTTP status of 400 or more, a transfer failure, a
// missing file and (for the decoding kinds) a body that does not decode make the request an
// error: isError() and failed() are true and error() says why.
//
// GetAssetBundle(url, version) keeps what it downloaded in a cache folder under the persistent
// data folder: a request for a URL and version downloaded before is served from the cache
// without a download, a new version downloads again (and replaces the older versions of that
// URL in the cache). Cache files are named by a hash of the URL and version, never by the URL's
// text; a download is written to a temporary file and renamed into place only once it has been
// read as a bundle, so the cache never holds a torn or foreign file.
//
// Dispose() releases the request: a download in flight is cancelled, the kept body is freed,
// and the accessors give nothing from then on; objects already made stay. Dropping the last
// handle of a request in flight also cancels it.
//
// Main thread only, but for the work it does on other threads itself.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "engine/assets/Assets.h"
#include "engine/assets/Codecs.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/core/AsyncOperation.h"

namespace Engine {

class HttpClient;
struct HttpResult;

class WebRequest final : public AsyncOperation {
    struct Tag {};

public:
    enum class Kind { Data, Texture, AudioClip, AssetBundle };

    // Each throws std::invalid_argument for a URL that is neither a file URL of this machine nor
    // an http(s) address.
    static std::shared_ptr<WebRequest> Get(const std::string& url);
    static std::shared_ptr<WebRequest> GetTexture(const std::string& url);
    static std::shared_ptr<WebRequest> GetAudioClip(const std::string& url);
    static std::shared_ptr<WebRequest> GetAssetBundle(const std::string& url, std::uint32_t version);

    // The folder of the bundle download cache: "BundleCache" in the persistent data folder.
    static std::string CacheFolder();

    const std::string& url() const { return _url; }
    Kind kind() const { return _kind; }

    // Main thread; each gives nothing until the request is done, and after Dispose.
    bool isError() const { return failed(); }
    // Why the request failed; "" when it did not.
    const std::string& error() const;
    // The HTTP status of the response; 0 for file URLs, for a bundle served from the cache and
    // when no response came.
    int responseCode() const { return isDone() ? _status : 0; }
    // The body as text (its bytes as they are) and as bytes; empty for a failed download.
    std::string text() const;
    std::span<const std::uint8_t> bytes() const;
    // The body as a texture and as a sound clip; none when it does not decode (with a warning).
    Ref<Texture2D> texture();
    Ref<AudioClip> audioClip();
    // GetAssetBundle: the bundle; none when the download or the file failed.
    Ref<AssetBundle> assetBundle() const { return isDone() && !_disposed ? _bundle : Ref<AssetBundle>(); }
    // GetAssetBundle: whether the bundle came from the cache.
    bool fromCache() const { return isDone() && _fromCache; }

    void Dispose();
    bool isDisposed() const { return _disposed; }

    WebRequest(Tag, std::string url, Kind kind);
    ~WebRequest() override;

protected:
    void Complete() override;

private:
    static std::shared_ptr<WebRequest> Start(const std::string& url, Kind kind, std::uint32_t version);
    void StartFile(const std::string& path);
    // clang-format off
    void PrepareHttp();     // main thread: the client and its completion handler
    void BeginDownload();   // into _downloadPath; throws when it cannot start
    void FetchBundle();     // a worker: the cache, else the file or the download
    void OnHttpDone(const HttpResult& result);
    void TakeBody(Bytes body);                             // keeps the body, decoding it for its kind
    void AcceptBundle(const Bytes& bytes, std::string downloaded);  // a bundle's bytes, into the cache
    void Fail(const std::string& why);
    // clang-format on
    void ReleaseBuffers();

    const std::string _url;
    const Kind _kind;
    std::string _sourcePath;    // the file of a file URL
    std::string _bundleFile;    // the cache file of a bundle request
    std::string _bundleName;    // the name of the made bundle
    std::string _downloadPath;  // where the HTTP client writes; set before the download starts

    std::unique_ptr<HttpClient> _client;
    // clang-format off
    std::mutex _startMutex;    // guards _cancelled and the start of a download (against Dispose)
    bool _cancelled = false;
    // clang-format on

    // Written by the working thread before Finish, read by the main thread once done.
    Bytes _body;
    std::string _error;
    int _status = 0;
    bool _fromCache = false;
    std::optional<Image> _image;
    std::optional<Sound> _sound;
    std::optional<BundleContents> _contents;

    // Main thread.
    bool _disposed = false;
    bool _textureTried = false, _clipTried = false;
    Ref<Texture2D> _texture;
    Ref<AudioClip> _clip;
    Ref<AssetBundle> _bundle;
};

}  // namespace Engine
