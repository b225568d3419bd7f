/*
 * Fetches a file URL or a web address and turns the body into text, a texture, a sound or an asset
 * bundle. Start checks the address and picks one of three ways: a pool job that reads a local
 * file, a download that ends in OnHttpDone, or FetchBundle, which looks in the disk cache first.
 * The working side fills the buffers and then calls Finish or Fail; Complete makes engine objects
 * from the buffers on the main thread. The accessors give empty results until isDone and again
 * after Dispose. _startMutex orders Dispose against the start of a download.
 */
#include "engine/net/WebRequest.h"

#include <openssl/evp.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bundles/BundleFile.h"
#include "engine/core/Application.h"
#include "engine/net/HttpClient.h"
#include "engine/net/Url.h"
#include "engine/services/Log.h"
#include "engine/services/ThreadPool.h"
#include "services/Files.h"

namespace Engine {

namespace fs = std::filesystem;
using detail::MakeTempFile;
using detail::MoveIntoPlace;
using detail::RemoveQuietly;
using detail::ReplaceFile;

namespace {

// What a failed request hands to Finish. BeginDownload throws it too, and FetchBundle's catch
// turns that into a Fail.
class WebRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// error() returns a reference, so its empty answer has to be an object that outlives the call.
const std::string noText;

// Gives 64 lower-case digits for the 32 bytes of a SHA-256 digest, high half first: the byte 0xAF
// becomes "af".
std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("WebRequest: SHA-256 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// The last path segment of a URL, for the bundle's name (a name only, never a path).
std::string UrlLeaf(const std::string& url) {
    // The query and fragment go first, since they may hold slashes of their own:
    // "/a/b.bundle?from=/x" gives "b.bundle". A URL that ends in a slash gives an empty name.
    std::string path = url.substr(0, url.find_first_of("?#"));
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- Starting ----

WebRequest::WebRequest(Tag, std::string url, Kind kind) : _url(std::move(url)), _kind(kind) {}

WebRequest::~WebRequest() {
    // Cancels a transfer in flight and waits until it has let go of its file; no handler of
    // the client runs after this.
    _client.reset();
    // AcceptBundle gets the path by value, so _downloadPath still names the temporary file here.
    // This clears what a cancelled transfer or a failed move left behind; after a successful move
    // nothing is there any more.
    RemoveQuietly(_downloadPath);
}

std::string WebRequest::CacheFolder() { return (fs::path(Application::persistentDataPath()) / "BundleCache").string(); }

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) { return Start(url, Kind::Data, 0); }
std::shared_ptr<WebRequest> WebRequest::GetTexture(const std::string& url) { return Start(url, Kind::Texture, 0); }
std::shared_ptr<WebRequest> WebRequest::GetAudioClip(const std::string& url) { return Start(url, Kind::AudioClip, 0); }
std::shared_ptr<WebRequest> WebRequest::GetAssetBundle(const std::string& url, std::uint32_t version) {
    return Start(url, Kind::AssetBundle, version);
}

// A bad address throws to the caller at once, before a request exists. What goes wrong later in a
// pool job or a transfer is reported through Fail instead.
std::shared_ptr<WebRequest> WebRequest::Start(const std::string& url, Kind kind, std::uint32_t version) {
    const bool isFile = Url::IsFileUrl(url);
    if (!isFile && !Url::IsHttpUrl(url))
        throw std::invalid_argument("WebRequest: not a file URL or a web address: " + url);
    std::optional<std::string> path;
    if (isFile) {
        path = Url::FileUrlToPath(url);
        if (!path) throw std::invalid_argument("WebRequest: not a file URL of this machine: " + url);
    }
    auto request = std::make_shared<WebRequest>(Tag{}, url, kind);
    if (kind == Kind::AssetBundle) {
        // Cache files are named by hashes: one folder per URL, one file per version in it.
        const fs::path folder = fs::path(CacheFolder()) / Sha256Hex("url\n" + url).substr(0, 32);
        // The line break keeps URL and version apart: without it a URL ending in "a1" with version
        // 2 and one ending in "a" with version 12 would hash the same text.
        request->_bundleFile = (folder / (Sha256Hex(url + "\n" + std::to_string(version)) + ".bundle")).string();
        request->_bundleName = UrlLeaf(url);
        request->_sourcePath = path.value_or(std::string());
        if (!isFile) request->PrepareHttp();
        ThreadPool::Default().Queue([request] { request->FetchBundle(); });
    } else if (isFile) {
        request->StartFile(*path);
    } else {
        request->PrepareHttp();
        request->_downloadPath = MakeTempFile(fs::temp_directory_path(), "tarvex-web-");
        request->BeginDownload();
    }
    return request;
}

void WebRequest::StartFile(const std::string& path) {
    auto self = std::static_pointer_cast<WebRequest>(shared_from_this());
    // The job holds the request by a strong handle, so it lives until its body is taken even when
    // the caller drops it.
    ThreadPool::Default().Queue([self, path] {
        try {
            std::string why;
            auto bytes = detail::ReadWholeFile(path, &why);
            if (!bytes) return self->Fail(why);
            self->TakeBody(std::move(*bytes));
        } catch (const std::exception& e) {
            self->Fail(e.what());
        }
    });
}

// Must run after make_shared has returned, because shared_from_this throws inside the constructor,
// and before the request is queued, so that _client is already set when a worker or Dispose looks
// at it.
void WebRequest::PrepareHttp() {
    _client = std::make_unique<HttpClient>();
    // A weak handle, so that the client's handler does not keep its own request alive: a
    // request dropped in flight is destroyed, and with it the client, which cancels.
    std::weak_ptr<WebRequest> weak = std::static_pointer_cast<WebRequest>(shared_from_this());
    _client->OnCompleted = [weak](const HttpResult& result) {
        if (auto self = weak.lock()) self->OnHttpDone(result);
    };
}

// Under the lock either Dispose came first and the transfer never starts, or the transfer has
// started and Dispose finds it to cancel. Without it a Dispose between the test and the start
// would cancel nothing and the download would run on.
void WebRequest::BeginDownload() {
    std::lock_guard lock(_startMutex);
    if (_cancelled) throw WebRequestError("cancelled");
    _client->DownloadFileAsync(_url, _downloadPath);
}

// ---- Working (off the main thread) ----

void WebRequest::Fail(const std::string& why) {
    _error = why;
    Finish(std::make_exception_ptr(WebRequestError(why)));
}

// The body is kept beside the decoded picture or sound, so text() and bytes() work for those kinds
// too. Finish comes last because the accessors read these fields once isDone says so.
void WebRequest::TakeBody(Bytes body) {
    _body = std::move(body);
    std::string why;
    if (_kind == Kind::Texture) {
        _image = DecodeImage(_body, &why);
        if (!_image) return Fail("the body is no picture: " + why);
    } else if (_kind == Kind::AudioClip) {
        _sound = DecodeWav(_body, &why);
        if (!_sound) return Fail("the body is no sound: " + why);
    }
    Finish();
}

void WebRequest::OnHttpDone(const HttpResult& result) {
    // On the client's notification thread.
    try {
        _status = result.status;
        if (!result.ok) {
            RemoveQuietly(_downloadPath);
            return Fail(result.error.empty() ? "the download failed" : result.error);
        }
        if (_kind == Kind::AssetBundle) {
            // The strong handle keeps the destructor, which removes the downloaded file, from
            // running before the job has read it. The other kinds are read and decoded right here
            // on the notification thread.
            auto self = std::static_pointer_cast<WebRequest>(shared_from_this());
            ThreadPool::Default().Queue([self] {
                try {
                    std::string why;
                    auto bytes = detail::ReadWholeFile(self->_downloadPath, &why);
                    if (!bytes) {
                        RemoveQuietly(self->_downloadPath);
                        return self->Fail(why);
                    }
                    self->AcceptBundle(*bytes, self->_downloadPath);
                } catch (const std::exception& e) {
                    RemoveQuietly(self->_downloadPath);
                    self->Fail(e.what());
                }
            });
            return;
        }
        std::string why;
        auto bytes = detail::ReadWholeFile(_downloadPath, &why);
        // The bytes are in memory by now or could not be read; either way the file has served its
        // purpose.
        RemoveQuietly(_downloadPath);
        if (!bytes) return Fail(why);
        TakeBody(std::move(*bytes));
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void WebRequest::FetchBundle() {
    try {
        const fs::path file(_bundleFile);
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) return Fail("cannot make the cache folder " + file.parent_path().string() + ": " + ec.message());
        // A cached file wins without a look at the source, for file URLs too: changed contents are
        // fetched only under a new version number. An error in this test counts as not cached.
        if (fs::is_regular_file(file, ec)) {
            std::string why;
            if (auto contents = detail::ReadBundleFile(_bundleFile, &why)) {
                _contents = std::move(contents);
                _fromCache = true;
                return Finish();
            }
            Log::Warning("WebRequest: the cached bundle of " + _url + " does not read (" + why +
                         "); fetching it again");
            RemoveQuietly(_bundleFile);
        }
        // Only a file URL sets _sourcePath; for a web address it is empty and the bundle is
        // downloaded.
        if (!_sourcePath.empty()) {
            std::string why;
            auto bytes = detail::ReadWholeFile(_sourcePath, &why);
            if (!bytes) return Fail(why);
            return AcceptBundle(*bytes, std::string());
        }
        // The temporary file lies in the cache folder itself, so that moving it into place stays
        // within one file system. OnHttpDone carries on from there.
        _downloadPath = MakeTempFile(file.parent_path(), "download.tmp-");
        BeginDownload();
    } catch (const std::exception& e) {
        RemoveQuietly(_downloadPath);
        Fail(e.what());
    }
}

void WebRequest::AcceptBundle(const Bytes& bytes, std::string downloaded) {
    std::string why;
    // Parsed before anything is stored, so a body that is no bundle, such as an error page, does
    // not get into the cache.
    auto contents = ReadBundle(bytes, &why);
    if (!contents) {
        RemoveQuietly(downloaded);
        return Fail(_url + " is not an asset bundle: " + why);
    }
    // Into the cache, replacing the file as a whole (see services/Files.h). A cache that cannot
    // be written costs only the next download.
    const fs::path file(_bundleFile);
    try {
        if (downloaded.empty())
            ReplaceFile(file, bytes);
        else
            MoveIntoPlace(downloaded, file);
        // Older versions of the URL are of no further use.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ec))
            if (entry.path() != file && entry.path().extension() == ".bundle") RemoveQuietly(entry.path().string());
    } catch (const std::system_error& e) {
        Log::Warning("WebRequest: cannot keep the bundle of " + _url + " in the cache: " + e.what());
    }
    // Reached also when the cache could not be written: the request succeeds with the contents
    // parsed above.
    _contents = std::move(contents);
    Finish();
}

// ---- The result (main thread) ----

void WebRequest::Complete() {
    // Dispose came while the work was still running and left the buffers alone, so they are freed
    // here and no engine object is made.
    if (_disposed) return ReleaseBuffers();
    switch (_kind) {
        case Kind::Texture:
            _textureTried = true;
            _texture = Texture2D::Create(0, 0);
            // Relies on TakeBody having filled _image, as the sound and bundle cases rely on
            // _sound and _contents; a failed request has none of them to take.
            _texture->SetImage(std::move(*_image));
            _image.reset();
            break;
        case Kind::AudioClip:
            _clipTried = true;
            _clip = AudioClip::Create({}, std::move(*_sound));
            _sound.reset();
            break;
        case Kind::AssetBundle:
            _bundle = AssetBundle::Create(std::move(*_contents), _bundleName);
            _contents.reset();
            break;
        case Kind::Data: break;
    }
}

const std::string& WebRequest::error() const { return isDone() && !_disposed ? _error : noText; }

std::string WebRequest::text() const {
    if (!isDone() || _disposed) return {};
    return std::string(_body.begin(), _body.end());
}

// A view into _body, not a copy: it must not be used after Dispose or once the request is gone.
std::span<const std::uint8_t> WebRequest::bytes() const {
    if (!isDone() || _disposed) return {};
    return _body;
}

Ref<Texture2D> WebRequest::texture() {
    if (!isDone() || _disposed) return {};
    // A request made with Get is decoded here on first use. The flag is set before the try, so a
    // body that is no picture is decoded and logged once and later calls return null.
    if (!_textureTried) {
        _textureTried = true;
        std::string why;
        if (auto image = DecodeImage(_body, &why)) {
            _texture = Texture2D::Create(0, 0);
            _texture->SetImage(std::move(*image));
        } else {
            Log::Warning("WebRequest " + _url + ": the body is no picture: " + why);
        }
    }
    return _texture;
}

Ref<AudioClip> WebRequest::audioClip() {
    if (!isDone() || _disposed) return {};
    if (!_clipTried) {
        _clipTried = true;
        std::string why;
        if (auto sound = DecodeWav(_body, &why))
            _clip = AudioClip::Create({}, std::move(*sound));
        else
            Log::Warning("WebRequest " + _url + ": the body is no sound: " + why);
    }
    return _clip;
}

void WebRequest::Dispose() {
    if (_disposed) return;
    _disposed = true;
    {
        std::lock_guard lock(_startMutex);
        // _cancelled is what BeginDownload tests under the same lock; _disposed serves the
        // accessors and Complete.
        _cancelled = true;
        if (_client) _client->Cancel();
    }
    // Before it is done, a worker may still be writing the buffers: Complete frees them then.
    if (isDone()) ReleaseBuffers();
}

void WebRequest::ReleaseBuffers() {
    _body = Bytes();
    _image.reset();
    _sound.reset();
    _contents.reset();
}

}  // namespace Engine
