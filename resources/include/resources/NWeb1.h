#pragma once
// Sequential file downloads over HTTP.
//
//   NWebClient  the HTTP client of one download attempt: every request it makes gets the
//               response time-out Timeout and the read/write time-out ReadWriteTimeout.
//   NWebItem    one file: makes its folder, fetches it over whatever lies at its path (hashing
//               the bytes as they arrive when it has a key), logs the outcome, and after a
//               failure waits 800 ms, clears the target and tries again from the beginning.
//   NWeb1       a queue of files fetched strictly one after another, each started from the
//               completion of the previous one, with counters for a progress display.
//
// Threads. Progress and completion arrive on the HTTP client's notification threads, and
// everything that follows a completion (the 800 ms wait, the next download, F_EndOne, F_End)
// runs there, so every callback here is called off the main thread: callers that touch the
// main thread's state post to it (VR::NThread::RunOnMainThread). The counters are atomic, for
// a progress display polling them from another thread. Dispose, from any thread, stops a queue
// or an item for good: the download in flight is cancelled, a retry wait ends at once, and no
// callback runs once it has returned (but for one that called Dispose itself).

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/net/HttpClient.h"
#include "resources/detail/ClassWide.h"
#include "resources/detail/Progress.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZRow.h"

namespace QX {

namespace detail {
class CallGate;
class KnownFolders;

// What a queued file must be (see NWebItem::_key): its size, and its MD5 when given.
struct Expected {
    std::int32_t size = 0;
    std::string key;
};
}  // namespace detail

class NWebClient : public Engine::HttpClient {
public:
    // What every new client starts with, in milliseconds; tests and tools may lower them.
    static std::atomic<std::int32_t> DefaultTimeout;
    static std::atomic<std::int32_t> DefaultReadWriteTimeout;

    NWebClient();

    std::int32_t Timeout;           // ms the response may take to begin, connecting included
    std::int32_t ReadWriteTimeout;  // ms each read of the body may wait

    // The base client's forms, each request made through GetWebRequest. Throw
    // std::invalid_argument for an address that is not an http(s) URL.
    void DownloadFileAsync(const std::string& url, const std::string& filePath);
    Engine::HttpResult DownloadFileBlocking(const std::string& url, const std::string& filePath);

protected:
    // The request factory: the request for address gets this client's two time-outs.
    void GetWebRequest(const std::string& address);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::atomic<std::int32_t> NWebClient::DefaultTimeout = detail::ClassWide<&NWebClient::DefaultTimeout>(100000);
inline std::atomic<std::int32_t> NWebClient::DefaultReadWriteTimeout =
    detail::ClassWide<&NWebClient::DefaultReadWriteTimeout>(300000);

class NWebItem : public std::enable_shared_from_this<NWebItem> {
public:
    NWebItem();
    // Disposes the item; its handlers do nothing more.
    ~NWebItem();
    NWebItem(const NWebItem&) = delete;
    NWebItem& operator=(const NWebItem&) = delete;

    std::atomic<std::int32_t> _sizeT{0};  // total bytes of the file, from the last progress report (low 32 bits)
    std::atomic<std::int32_t> _sizeC{0};  // bytes received, from the last progress report (low 32 bits)
    std::string _url;
    std::string _filePath;
    // What a finished download must be to count: when _key (an MD5, as ZEncrypt gives it) is
    // set, a body longer than _keySize is cut at once, and a file of another length or of
    // another digest is a failed attempt. Set before Start.
    std::string _key;
    std::int32_t _keySize = 0;
    std::unique_ptr<NWebClient> _web;  // the client of the current attempt; guarded by _lock

    std::function<void(NWebItem*)> F_Progress;
    std::function<void(NWebItem*)> F_End;
    std::function<void(NWebItem*, const std::string&)> F_Error;
    // Further attempts after a failure: negative without limit, 0 none, n > 0 n more. Set
    // before Start; afterwards the notification thread counts it down.
    std::int32_t _tryCount = -1;

    // Starts (or restarts) the download and returns at once: makes the folder of filePath
    // (unless the queue knows it is there) and starts fetching url into it, replacing a file
    // there. A download that cannot start (a URL the client refuses) and a file or folder that
    // cannot be replaced or made fail the attempt (logged, F_Error, retried after 800 ms) like a
    // network error; every retry first deletes what lies at filePath (an empty folder, say) and
    // makes the folder again. The retry wait of a start that failed at once runs on a thread of
    // the engine's pool, never on the caller's. Never throws for the URL. Does nothing once
    // disposed.
    void Start(const std::string& url, const std::string& filePath);
    // Releases the client, cancelling the download in flight, and stops the item for good: a
    // retry wait ends at once, no further attempt starts, and no callback runs once Dispose
    // has returned (it waits for one running on another thread). Any thread; idempotent.
    void Dispose();

private:
    void Web_DownloadProgressChanged(std::int64_t received, std::int64_t total);
    void Web_DownloadFileCompleted(const Engine::HttpResult& e);
    // One attempt; false, with the reason in error, when the download could not start. A retry
    // clears filePath and makes its folder whatever the queue remembers.
    bool TryStart(const std::string& url, const std::string& filePath, bool retry, std::string& error);
    // The failed-attempt way: the error line, F_Error, 800 ms, the next attempt (while the try
    // count allows), until one starts or the item is disposed.
    void Retry(std::string error);

    // clang-format off
    std::shared_ptr<detail::CallGate> _gate;  // the handlers' way in; closed by Dispose
    std::mutex _lock;                         // guards _web and _digest
    // The digest of the current attempt's bytes, made as they are written (when _key is set).
    std::shared_ptr<ZEncrypt::MD5Digest> _digest;
    // The folders of the queue this item belongs to; none for an item on its own.
    std::shared_ptr<detail::KnownFolders> _folders;

    friend class NWeb1;
};
// clang-format on

class NWeb1 : public std::enable_shared_from_this<NWeb1> {
public:
    // URL, file path, and the size (with the optional MD5) the file must have.
    using Record = ZRow<std::string, std::string, detail::Expected>;

    NWeb1();
    // Disposes the queue.
    ~NWeb1();
    NWeb1(const NWeb1&) = delete;
    NWeb1& operator=(const NWeb1&) = delete;

    // The files still to fetch; guarded by _lock (touch it directly only while the queue is idle).
    std::deque<Record> _ds;
    // Set before Start; called on the notification thread (F_End also on the thread that ran
    // the step that found the queue empty).
    // clang-format off
    std::function<void(NWeb1*)> F_Progress;  // every progress report of the current file
    std::function<void(NWeb1*)> F_EndOne;    // after each file has been fetched
    std::function<void(NWeb1*)> F_End;       // a step found the queue empty
    std::function<void(NWeb1*, const std::string&)> F_Error;  // every failed attempt, with its message
    std::atomic<std::int32_t> _size{0};   // bytes of the files finished since Start: the totals they last reported
    std::atomic<std::int32_t> _sizeT{0};  // the sizes passed to Add
    std::atomic<std::int32_t> _n{0};      // files finished since Start
    std::atomic<std::int32_t> _nT{0};     // files passed to Add
    std::atomic<std::int32_t> _sizeC{0};  // bytes received of the current file; 0 between files
    std::thread _t;                       // the start thread of Start(true); guarded by _lock
    std::shared_ptr<NWebItem> _webC;      // the current download; guarded by _lock

    // Queues a file; before or after Start. With key set (and size), the download is checked:
    // one of another size or MD5 is a failed attempt, retried like any other.
    void Add(const std::string& url, const std::string& filePath, std::int32_t size = 0, const std::string& key = {});
    // clang-format on
    // The bytes done so far: _size + _sizeC.
    std::int32_t GetSize() const;
    // GetSize, _sizeT, _n and _nT, read together. Any thread.
    detail::Progress Progress() const;
    // Clears _size and _n (the totals stay), then runs the first step on this thread, or on a
    // new thread kept in _t when isThread. A step whose download cannot start (a URL that is
    // not http(s), say) is a failed attempt of that file like any other: logged, reported
    // through F_Error and retried after 800 ms; it never ends the queue.
    void Start(bool isThread);
    // One step: nothing once disposed; else the next file, or F_End when none is left.
    void StartItem();
    // Disposes the current download, refuses further steps and joins the start thread; no
    // callback runs once it has returned (it waits for one running on another thread). Any
    // thread; idempotent.
    void Dispose();

private:
    // A new item whose callbacks lead to the queue's.
    std::shared_ptr<NWebItem> MakeItem(const detail::Expected& expect);
    void Fn_Progress(NWebItem* e);
    void Fn_End(NWebItem* e);
    void Fn_Error(NWebItem* e, const std::string& msg);

    // clang-format off
    bool _enable = true;               // false after Dispose; guarded by _lock
    std::shared_ptr<detail::CallGate> _gate;  // the items' callbacks' way in; closed by Dispose
    std::shared_ptr<detail::KnownFolders> _folders;  // the folders its items made or found
    mutable std::mutex _lock;          // guards _ds, _enable, _t and _webC
};
// clang-format on

}  // namespace QX
