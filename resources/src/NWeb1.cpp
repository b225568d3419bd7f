#include "resources/NWeb1.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "CallGate.h"
#include "KnownFolders.h"
#include "UpdateFiles.h"
#include "engine/services/Log.h"
#include "engine/services/ThreadPool.h"
#include "zutil/ZDirectory.h"

namespace QX {

using detail::CallGate;

namespace {

constexpr std::chrono::milliseconds RetryWait{800};

void LogStepFailure() {
    Engine::Log::Error("NWeb1: a step of the download queue failed: " +
                       Engine::Log::ExceptionText(std::current_exception()));
}

}  // namespace

// ---- NWebClient ----

NWebClient::NWebClient() : Timeout(DefaultTimeout.load()), ReadWriteTimeout(DefaultReadWriteTimeout.load()) {}

void NWebClient::GetWebRequest(const std::string&) {
    SetResponseTimeout(std::chrono::milliseconds(Timeout));
    SetReadWriteTimeout(std::chrono::milliseconds(ReadWriteTimeout));
}

void NWebClient::DownloadFileAsync(const std::string& url, const std::string& filePath) {
    GetWebRequest(url);
    HttpClient::DownloadFileAsync(url, filePath);
}

Engine::HttpResult NWebClient::DownloadFileBlocking(const std::string& url, const std::string& filePath) {
    GetWebRequest(url);
    return HttpClient::DownloadFileBlocking(url, filePath);
}

// ---- NWebItem ----

NWebItem::NWebItem() : _gate(std::make_shared<CallGate>()) {}

NWebItem::~NWebItem() { Dispose(); }

void NWebItem::Start(const std::string& url, const std::string& filePath) {
    std::string error;
    if (TryStart(url, filePath, false, error)) return;
    // A download that could not even start is a failed attempt like any other; its retry wait
    // runs on a thread of the pool, never on the caller's.
    std::weak_ptr<NWebItem> weak = weak_from_this();
    Engine::ThreadPool::Default().Queue([this, weak, gate = _gate, error] {
        auto keep = weak.lock();
        CallGate::Scope in(*gate);
        if (in) Retry(error);
    });
}

bool NWebItem::TryStart(const std::string& url, const std::string& filePath, bool retry, std::string& error) {
    std::unique_ptr<NWebClient> previous;
    std::lock_guard lock(_lock);
    if (_gate->IsClosed()) return true;
    _url = url;
    _filePath = filePath;
    auto web = std::make_unique<NWebClient>();
    if (!_key.empty()) web->SetMaxBytes(_keySize);  // a body beyond the row's size is cut at once
    // The client's opening truncates a file at the path, so a first attempt only makes the
    // folder, and only one its queue has not made or found yet. When the file system refuses
    // (a file in the way of the folder, a folder where the file goes, a folder that may not be
    // written), the attempt fails with what failed and why, and is logged and retried like any
    // other: the retry deletes what lies at the path and makes the folder again, so the queue
    // never stops on it and goes on once the obstacle is gone.
    const std::string_view folder = detail::FolderOf(filePath);
    if (retry) {
        std::error_code ignored;
        std::filesystem::remove(filePath, ignored);
        if (_folders) _folders->Forget(folder);
    }
    if (!_folders || !_folders->Has(folder)) {
        try {
            ZDirectory::CreateDir(filePath, true);
        } catch (const IOError& e) {
            error = e.what();
            return false;
        }
        if (_folders) _folders->Add(folder);
    }
    // The bytes are hashed as the client writes them: the check at the end is of the bytes in
    // the file without reading it again.
    std::shared_ptr<ZEncrypt::MD5Digest> digest;
    if (!_key.empty()) {
        digest = std::make_shared<ZEncrypt::MD5Digest>();
        web->OnBody = [digest](const char* data, size_t size) {
            digest->Add(BytesView(reinterpret_cast<const std::uint8_t*>(data), size));
        };
    }
    // The handlers hold the item while they run (when it is shared), so that a handler whose
    // queue drops the item meanwhile still finishes on a live object; the gate keeps them out
    // once the item is disposed.
    std::weak_ptr<NWebItem> weak = weak_from_this();
    web->OnProgress = [this, weak, gate = _gate](std::int64_t received, std::int64_t total) {
        auto keep = weak.lock();
        CallGate::Scope in(*gate);
        if (in) Web_DownloadProgressChanged(received, total);
    };
    web->OnCompleted = [this, weak, gate = _gate](const Engine::HttpResult& e) {
        auto keep = weak.lock();
        CallGate::Scope in(*gate);
        if (in) Web_DownloadFileCompleted(e);
    };
    try {
        web->DownloadFileAsync(url, filePath);
    } catch (const std::exception& e) {
        error = e.what();  // a URL the client refuses, say
        return false;
    }
    previous = std::exchange(_web, std::move(web));
    _digest = std::move(digest);
    return true;
}

void NWebItem::Retry(std::string error) {
    for (;;) {
        detail::LogDownloadFailed(_url, error);
        if (F_Error) F_Error(this, error);
        if (_gate->Pause(RetryWait)) return;  // disposed meanwhile
        if (_tryCount == 0) return;
        if (_tryCount > 0) --_tryCount;
        if (TryStart(_url, _filePath, true, error)) return;
    }
}

void NWebItem::Dispose() {
    _gate->Close();
    std::unique_ptr<NWebClient> web;
    {
        std::lock_guard lock(_lock);
        web = std::move(_web);
    }
    web.reset();  // cancels the download in flight and waits until its file is closed
}

void NWebItem::Web_DownloadProgressChanged(std::int64_t received, std::int64_t total) {
    // A response without a length reports no total: what has arrived is then the best one.
    _sizeT = detail::Low32(total >= 0 ? total : received);
    _sizeC = detail::Low32(received);
    if (F_Progress) F_Progress(this);
}

void NWebItem::Web_DownloadFileCompleted(const Engine::HttpResult& e) {
    // This attempt's client goes (from inside its own handler, which then simply finishes).
    std::unique_ptr<NWebClient> finished;
    std::shared_ptr<ZEncrypt::MD5Digest> digest;
    {
        std::lock_guard lock(_lock);
        finished = std::move(_web);
        digest = std::move(_digest);
    }
    finished.reset();
    if (e.cancelled) return;  // only Dispose cancels, and its completion is not ours to report

    std::string error = e.ok ? std::string() : e.error;
    // A download counts only when it is the file of its row: the bytes written, as counted and
    // hashed on their way into the file.
    if (e.ok && !_key.empty()) {
        if (auto why = detail::BytesMismatch(e.bytes, digest ? digest->Text() : ZEncrypt::MD5(std::string_view()),
                                             _keySize, _key)) {
            error = *why;
            std::error_code ignored;
            std::filesystem::remove(_filePath, ignored);  // never left for an install step to find
        }
    }
    if (!error.empty()) {
        Retry(std::move(error));
        return;
    }
    Engine::Log::Info("下载完成：" + _url);
    if (F_End) F_End(this);
}

// ---- NWeb1 ----

NWeb1::NWeb1() : _gate(std::make_shared<CallGate>()), _folders(std::make_shared<detail::KnownFolders>()) {}

NWeb1::~NWeb1() { Dispose(); }

void NWeb1::Add(const std::string& url, const std::string& filePath, std::int32_t size, const std::string& key) {
    {
        std::lock_guard lock(_lock);
        _ds.emplace_back(url, filePath, detail::Expected{size, key});
    }
    _sizeT = detail::Add32(_sizeT, size);
    _nT.fetch_add(1);
}

std::int32_t NWeb1::GetSize() const { return detail::Add32(_size, _sizeC); }

detail::Progress NWeb1::Progress() const { return {GetSize(), _sizeT.load(), _n.load(), _nT.load()}; }

void NWeb1::Start(bool isThread) {
    _size = 0;
    _n = 0;
    if (!isThread) {
        StartItem();
        return;
    }
    std::thread previous;
    {
        std::lock_guard lock(_lock);
        if (!_enable) return;
        previous = std::exchange(_t, std::thread([this] {
                                     try {
                                         StartItem();
                                     } catch (...) {
                                         LogStepFailure();
                                     }
                                 }));
    }
    detail::JoinOrDetach(previous);  // detached when Start comes again from F_End on that thread
}

void NWeb1::StartItem() {
    std::shared_ptr<NWebItem> item;
    std::optional<Record> record;
    {
        std::lock_guard lock(_lock);
        if (!_enable) return;
        if (!_ds.empty()) {
            record.emplace(std::move(_ds.front()));
            _ds.pop_front();
            // Kept under the lock, so that Dispose either finds the new item or stops this step;
            // started outside it, so that Dispose never waits for a start.
            item = MakeItem(record->V2);
            _webC = item;  // the item replaced is the one whose completion runs this step: its handler holds it
        }
    }
    if (item) {
        item->Start(record->K, record->V);
        return;
    }
    if (F_End) F_End(this);
}

std::shared_ptr<NWebItem> NWeb1::MakeItem(const detail::Expected& expect) {
    auto item = std::make_shared<NWebItem>();
    item->_key = expect.key;
    item->_keySize = expect.size;
    item->_folders = _folders;
    // The queue is held while a callback runs (when it is shared), and the gate keeps the
    // callbacks out once it is disposed.
    std::weak_ptr<NWeb1> weak = weak_from_this();
    item->F_Progress = [this, weak, gate = _gate](NWebItem* e) {
        auto keep = weak.lock();
        CallGate::Scope in(*gate);
        if (in) Fn_Progress(e);
    };
    item->F_End = [this, weak, gate = _gate](NWebItem* e) {
        auto keep = weak.lock();
        CallGate::Scope in(*gate);
        if (in) Fn_End(e);
    };
    item->F_Error = [this, weak, gate = _gate](NWebItem* e, const std::string& msg) {
        auto keep = weak.lock();
        CallGate::Scope in(*gate);
        if (in) Fn_Error(e, msg);
    };
    return item;
}

void NWeb1::Fn_Progress(NWebItem* e) {
    _sizeC = e->_sizeC.load();
    if (F_Progress) F_Progress(this);
}

void NWeb1::Fn_End(NWebItem* e) {
    _n.fetch_add(1);
    _size = detail::Add32(_size, e->_sizeT);
    _sizeC = 0;
    if (F_EndOne) F_EndOne(this);
    StartItem();
}

void NWeb1::Fn_Error(NWebItem*, const std::string& msg) {
    if (F_Error) F_Error(this, msg);
}

void NWeb1::Dispose() {
    std::shared_ptr<NWebItem> current;
    std::thread t;
    {
        std::lock_guard lock(_lock);
        _enable = false;
        current = _webC;
        t = std::move(_t);
    }
    if (current) current->Dispose();
    // clang-format off
    _gate->Close();  // a completion of an earlier item may still be on its way out
    detail::JoinOrDetach(t);  // Dispose from F_End on the start thread: it ends by itself
}
// clang-format on

}  // namespace QX
