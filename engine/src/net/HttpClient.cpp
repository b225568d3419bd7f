#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/services/ThreadPool.h"
#include "net/HttpEvents.h"
#include "net/LoopRole.h"

namespace Engine {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl hands the body over in pieces of at most this size; larger pieces mean fewer
// system calls per megabyte, and the piece is the only buffer a download holds.
constexpr long ReceiveBufferSize = 256 * 1024;
constexpr long MaxRedirects = 10;
constexpr size_t MaxSpareHandles = 4;

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

struct HttpClient::Job : detail::Delivery {
    // Fixed before the job reaches the loop; read-only afterwards.
    std::string url;
    std::filesystem::path path;
    std::chrono::milliseconds responseTimeout{};
    std::chrono::milliseconds readWriteTimeout{};
    // clang-format off
    int64_t maxBytes = -1;  // the longest body taken; -1: no limit
    BodyHandler onBody;  // on the transfer thread, each piece of the body once it is written

    // Touched only by the thread driving the loop.
    CURL* easy = nullptr;
    // clang-format on
    int fd = -1;
    int openErrno = 0;             // errno of a failed opening of the file
    bool created = false;          // the file has been opened (created or truncated)
    int writeErrno = 0;            // errno of a failed write into the file
    bool tooLong = false;          // the body went beyond maxBytes
    bool responseStarted = false;  // a byte of a response has arrived
    bool totalKnown = false;       // total has been read from the final response
    Clock::time_point started;
    Clock::time_point lastActivity;
    int64_t received = 0;
    int64_t total = -1;
    std::string statusLine;  // of the latest response, e.g. "HTTP/1.1 404 Not Found"
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

using Job = HttpClient::Job;

// The process-wide transfer loop. One curl multi handle drives every download; the easy
// handles all use one share handle for connections, DNS results and TLS sessions. libcurl does
// not support one handle or connection being used by several threads at once, so driving the
// loop is a role that one thread at a time takes; the share's locks only make its bookkeeping
// safe.
//
// A thread wake-up costs tens of microseconds on a busy or virtual machine, several times what
// a small download's own work costs, so the loop does not pass events to another thread: the
// driver whose round finds events hands the loop off and delivers the first client's events
// itself (those of other clients found in the same round go to the notification pool), then
// takes the loop back. A chain of downloads, each started from the completion of the last, so
// runs on one thread with no wake-up at all. A holder whose handlers run long loses the loop to
// another thread (see LoopRole), so a slow handler holds up only its own client.
class Transport {
public:
    static Transport& Instance() {
        static Transport transport;
        return transport;
    }

    void Submit(std::shared_ptr<Job> job) {
        {
            std::lock_guard lock(_mutex);
            _submitted.push_back(std::move(job));
        }
        _role.Nudge();
    }

    // Makes the loop look at the cancel flags now.
    void Wake() { _role.Nudge(); }

    // The calling thread is about to wait for a download: when it holds the loop handed off,
    // it gives the loop up at once.
    void HandOver() { _role.HandOver(); }

    // The loop's events of this round (called by the driver only).
    void Deliver(std::function<void()> task) { _deliveries.push_back(std::move(task)); }

private:
    Transport() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        _share = curl_share_init();
        curl_share_setopt(_share, CURLSHOPT_LOCKFUNC, &Transport::LockShare);
        curl_share_setopt(_share, CURLSHOPT_UNLOCKFUNC, &Transport::UnlockShare);
        curl_share_setopt(_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        _multi = curl_multi_init();
        _role.Start();
    }

    ~Transport() {
        _role.Stop();  // the last round cancels every download
        for (CURL* easy : _spareEasy) curl_easy_cleanup(easy);
        curl_multi_cleanup(_multi);
        curl_share_cleanup(_share);
        curl_global_cleanup();
    }

    static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Transport*>(user)->_shareLocks[data].lock();
    }
    static void UnlockShare(CURL*, curl_lock_data data, void* user) {
        static_cast<Transport*>(user)->_shareLocks[data].unlock();
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        Job& job = *static_cast<Job*>(user);
        const size_t n = size * count;
        job.responseStarted = true;
        job.lastActivity = Clock::now();
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            job.statusLine = line;
        }
        return n;
    }

    // Creates or truncates the job's file, once; false when that failed (openErrno says why).
    static bool OpenFile(Job& job) {
        if (job.created) return true;
        if (job.openErrno != 0) return false;
        job.fd = ::open(job.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (job.fd < 0) {
            job.openErrno = errno;
            return false;
        }
        job.created = true;
        return true;
    }

    static std::string CannotOpen(const Job& job) {
        return "cannot open " + job.path.string() + ": " + ErrnoText(job.openErrno);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        Job& job = *static_cast<Job*>(user);
        const size_t n = size * count;
        if (!OpenFile(job)) return CURL_WRITEFUNC_ERROR;  // a response quicker than the round's end
        if (!job.totalKnown) {
            curl_off_t length = -1;
            curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            job.total = length;
            job.totalKnown = true;
        }
        // Cut at once, before a byte beyond the limit reaches the file.
        if (job.maxBytes >= 0 && (job.total > job.maxBytes || job.received + static_cast<int64_t>(n) > job.maxBytes)) {
            job.tooLong = true;
            return CURL_WRITEFUNC_ERROR;
        }
        for (size_t done = 0; done < n;) {
            const ssize_t written = ::write(job.fd, data + done, n - done);
            if (written < 0) {
                if (errno == EINTR) continue;
                job.writeErrno = errno;
                return CURL_WRITEFUNC_ERROR;
            }
            done += static_cast<size_t>(written);
        }
        if (job.onBody) job.onBody(data, n);
        job.received += static_cast<int64_t>(n);
        job.lastActivity = Clock::now();
        job.channel->PostProgress(job, job.received, job.total);
        return n;
    }

    // Runs rounds of the loop until one finds events; then hands the loop off and delivers the
    // first client's events on this thread. Once the transport stops: cancels every download.
    void Drive() {
        for (;;) {
            const bool stopping = _role.Stopping();
            std::vector<std::shared_ptr<Job>> incoming;
            {
                std::lock_guard lock(_mutex);
                incoming.swap(_submitted);
            }
            if (stopping) {
                for (auto& job : incoming) End(*job, CancelledResult());
                while (!_active.empty()) End(*_active.back(), CancelledResult());
                for (auto& task : _deliveries) _notifiers.Queue(std::move(task));
                _deliveries.clear();
                return;
            }
            for (auto& job : incoming) Begin(std::move(job));

            int running = 0;
            curl_multi_perform(_multi, &running);
            // The requests just begun are on their way: their files are made while the server
            // answers rather than before the request leaves (creating a file in a large folder
            // costs about as much as a small response's round trip). A file that cannot be made
            // ends its download below.
            for (const auto& job : _active)
                if (!job->created) OpenFile(*job);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                char* job = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
                Finished(*reinterpret_cast<Job*>(job), message->data.result);
            }
            const auto now = Clock::now();
            auto wait = std::chrono::milliseconds(1000);
            for (size_t i = 0; i < _active.size();) {
                Job& job = *_active[i];
                // Before the response: time since the start; then: time since the last bytes.
                const auto limit = job.responseStarted ? job.readWriteTimeout : job.responseTimeout;
                const auto deadline = (job.responseStarted ? job.lastActivity : job.started) + limit;
                if (job.cancelRequested.load()) {
                    End(job, CancelledResult());
                } else if (job.openErrno != 0) {
                    HttpResult result;
                    result.error = CannotOpen(job);
                    End(job, std::move(result));
                } else if (limit.count() > 0 && now >= deadline) {
                    const auto ms = std::to_string(limit.count());
                    Fail(job, job.responseStarted ? "read/write time-out: no data for " + ms + " ms"
                                                  : "response time-out: no response within " + ms + " ms");
                } else {
                    if (limit.count() > 0)
                        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
                    ++i;
                }
            }
            if (!_deliveries.empty()) {
                std::function<void()> mine = std::move(_deliveries.front());
                for (size_t i = 1; i < _deliveries.size(); ++i) _notifiers.Queue(std::move(_deliveries[i]));
                _deliveries.clear();
                if (!_role.HandOff()) {
                    _notifiers.Queue(std::move(mine));
                    continue;
                }
                mine();
                return;
            }
            curl_multi_poll(_multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }

    // An easy handle with the options every download shares. Handles are kept for the next
    // download: a new one would allocate its receive buffer and caches again.
    CURL* AcquireEasy() {
        if (!_spareEasy.empty()) {
            CURL* easy = _spareEasy.back();
            _spareEasy.pop_back();
            return easy;
        }
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_SHARE, _share);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transport::OnHeader);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transport::OnBody);
        return easy;
    }

    void ReleaseEasy(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
        if (_spareEasy.size() < MaxSpareHandles)
            _spareEasy.push_back(easy);
        else
            curl_easy_cleanup(easy);
    }

    void Begin(std::shared_ptr<Job> job) {
        if (job->cancelRequested.load()) return End(*job, CancelledResult());
        // The file is made once the request has left (see Drive).
        CURL* easy = AcquireEasy();
        job->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, job->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(job.get()));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
        job->started = Clock::now();
        if (curl_multi_add_handle(_multi, easy) != CURLM_OK) {
            HttpResult result;
            result.error = "cannot start the transfer";
            return End(*job, std::move(result));
        }
        _active.push_back(std::move(job));
    }

    // The multi handle reports the transfer done, well or not.
    void Finished(Job& job, CURLcode code) {
        HttpResult result;
        long status = 0;
        curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
        result.status = static_cast<int>(status);
        // A transfer done within the round that began it, with an empty body, has no file yet.
        if (code == CURLE_OK) OpenFile(job);
        if (job.openErrno != 0) {
            result.error = CannotOpen(job);
        } else if (code == CURLE_OK && (status < 200 || status >= 300)) {
            // Not an error to libcurl: a redirect without a target, say. Not the file either.
            result.error = "HTTP status " + std::to_string(status);
        } else if (code == CURLE_OK) {
            if (!job.totalKnown) {
                curl_off_t length = -1;
                curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                job.total = length;
            }
            if (job.total >= 0 && job.received != job.total)
                result.error = "body of " + std::to_string(job.received) + " bytes where " + std::to_string(job.total) +
                               " were announced";
            else
                result.ok = true;
        } else if (code == CURLE_HTTP_RETURNED_ERROR) {
            result.error = "HTTP status " + std::to_string(status);
            // The reason phrase, when the status line has one: "HTTP/1.1 404 Not Found".
            const size_t space = job.statusLine.find(' ');
            const size_t reason = space == std::string::npos ? space : job.statusLine.find(' ', space + 1);
            if (reason != std::string::npos && reason + 1 < job.statusLine.size())
                result.error += " (" + job.statusLine.substr(reason + 1) + ")";
        } else if (code == CURLE_WRITE_ERROR && job.tooLong) {
            result.error = "body longer than " + std::to_string(job.maxBytes) + " bytes";
        } else if (code == CURLE_WRITE_ERROR && job.writeErrno != 0) {
            result.error = "cannot write " + job.path.string() + ": " + ErrnoText(job.writeErrno);
        } else if (code == CURLE_PARTIAL_FILE) {
            result.error = std::string("body cut short: ") + job.errorBuffer;
        } else {
            result.error = job.errorBuffer[0] != '\0' ? job.errorBuffer : curl_easy_strerror(code);
        }
        End(job, std::move(result));
    }

    static HttpResult CancelledResult() {
        HttpResult result;
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }

    void Fail(Job& job, std::string error) {
        HttpResult result;
        if (job.easy) {
            long status = 0;
            curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
            result.status = static_cast<int>(status);
        }
        result.error = std::move(error);
        End(job, std::move(result));
    }

    // Releases the transfer and the file (removing it unless the download succeeded), then
    // posts the completion. Every job ends here exactly once.
    void End(Job& job, HttpResult result) {
        result.bytes = job.received;
        result.total = job.total;
        if (job.easy) {
            long connects = 0;
            curl_easy_getinfo(job.easy, CURLINFO_NUM_CONNECTS, &connects);
            result.connects = connects;
            curl_multi_remove_handle(_multi, job.easy);
            ReleaseEasy(job.easy);
            job.easy = nullptr;
        }
        if (job.fd >= 0) {
            if (::close(job.fd) != 0 && result.ok) {
                result.ok = false;
                result.error = "cannot write " + job.path.string() + ": " + ErrnoText(errno);
            }
            job.fd = -1;
            if (!result.ok && job.created) ::unlink(job.path.c_str());
        }
        // Keeps the job alive until its completion has been posted.
        const auto self = job.shared_from_this();
        std::erase_if(_active, [&](const std::shared_ptr<Job>& active) { return active.get() == &job; });
        job.channel->PostEnd(job, std::move(result));
    }

    // The notification threads: delivery tasks of the clients whose events the driver does not
    // deliver itself. The pool adds a thread whenever every thread is busy, without a cap (see
    // the header for the cost), so a handler that blocks holds up only its own client, however
    // many block at once. Outlives the loop's threads, whose last completions it delivers.
    ThreadPool _notifiers{1, ThreadPool::Unlimited};

    // One lock per kind of data in the share handle (connections, DNS, TLS sessions, the
    // share itself); libcurl takes them around every use of that data.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> _shareLocks;
    CURLSH* _share = nullptr;
    CURLM* _multi = nullptr;

    std::mutex _mutex;  // guards _submitted
    std::vector<std::shared_ptr<Job>> _submitted;
    detail::LoopRole _role{[this] { Drive(); }, [this] { curl_multi_wakeup(_multi); }};  // started once curl is ready

    // The driver only.
    std::vector<std::shared_ptr<Job>> _active;
    std::vector<CURL*> _spareEasy;
    std::vector<std::function<void()>> _deliveries;
};

// Whether url parses and names an http or https resource.
bool IsHttpUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    bool ok = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            ok = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
            curl_free(scheme);
        }
    }
    curl_url_cleanup(parsed);
    return ok;
}

}  // namespace

void detail::QueueDelivery(std::function<void()> task) { Transport::Instance().Deliver(std::move(task)); }

HttpClient::HttpClient() : _channel(std::make_shared<Channel>()) {
    // Made before the first client is finished, the transfer loop outlives every client that
    // is destroyed at exit.
    Transport::Instance();
}

HttpClient::~HttpClient() {
    Channel& channel = *_channel;
    std::unique_lock lock(channel.mutex);
    // Closing first: from here on no event is queued or delivered, the cancelled completion
    // of the download in flight included.
    channel.closing = true;
    channel.events.clear();
    channel.changed.notify_all();
    if (std::shared_ptr<detail::Delivery> job = channel.current) {
        job->cancelRequested.store(true);
        Transport::Instance().Wake();
        Transport::Instance().HandOver();
        channel.changed.wait(lock, [&] { return job->ended; });
    }
    // A handler of this client running on another thread is waited for; from inside one of its
    // handlers, the delivery ends when that handler returns.
    if (Channel::delivering != &channel && channel.draining) {
        Transport::Instance().HandOver();
        channel.changed.wait(lock, [&] { return !channel.draining; });
    }
}

void HttpClient::SetMaxBytes(int64_t maxBytes) { _maxBytes = maxBytes < 0 ? -1 : maxBytes; }

void HttpClient::SetResponseTimeout(std::chrono::milliseconds timeout) { _responseTimeout = timeout; }
void HttpClient::SetReadWriteTimeout(std::chrono::milliseconds timeout) { _readWriteTimeout = timeout; }

std::shared_ptr<HttpClient::Job> HttpClient::Start(const std::string& url, const std::filesystem::path& path) {
    if (!IsHttpUrl(url)) throw std::invalid_argument("not an http(s) URL: " + url);
    auto job = std::make_shared<Job>();
    job->url = url;
    job->path = path;
    job->responseTimeout = _responseTimeout;
    job->maxBytes = _maxBytes;
    job->readWriteTimeout = _readWriteTimeout;
    job->onProgress = OnProgress;
    job->onCompleted = OnCompleted;
    job->onBody = OnBody;
    job->channel = _channel;
    {
        Channel& channel = *_channel;
        std::lock_guard lock(channel.mutex);
        if (channel.current) throw std::logic_error("HttpClient: a download is already in flight");
        channel.current = job;
    }
    Transport::Instance().Submit(job);
    return job;
}

void HttpClient::DownloadFileAsync(const std::string& url, const std::filesystem::path& path) { Start(url, path); }

HttpResult HttpClient::DownloadFileBlocking(const std::string& url, const std::filesystem::path& path) {
    std::shared_ptr<Channel> channel = _channel;
    std::shared_ptr<Job> job = Start(url, path);
    Transport::Instance().HandOver();  // from a handler: the loop must go on while this thread waits
    std::unique_lock lock(channel->mutex);
    if (Channel::delivering == channel.get()) {
        // Inside a handler of this client: its events can only be delivered here.
        while (!job->delivered && !channel->closing) {
            if (channel->events.empty())
                channel->changed.wait(lock);
            else
                channel->DeliverFrontLocked(lock);
        }
    } else {
        channel->changed.wait(lock, [&] { return job->delivered || channel->closing; });
    }
    return job->result;
}

void HttpClient::Cancel() {
    std::shared_ptr<detail::Delivery> job;
    {
        std::lock_guard lock(_channel->mutex);
        job = _channel->current;
    }
    if (!job) return;
    job->cancelRequested.store(true);
    Transport::Instance().Wake();
}

bool HttpClient::IsBusy() const {
    std::lock_guard lock(_channel->mutex);
    return _channel->current != nullptr;
}

}  // namespace Engine
