#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/services/Log.h"
#include "engine/services/ThreadPool.h"

namespace Engine {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl hands the body over in pieces of at most this size; larger pieces mean fewer
// system calls per megabyte, and the piece is the only buffer a download holds.
constexpr long ReceiveBufferSize = 256 * 1024;
constexpr long MaxRedirects = 10;
constexpr size_t MaxSpareHandles = 4;
// How long the thread that left the transfer loop to run handlers keeps it: once its handlers
// have run this long, another thread takes the loop over.
constexpr std::chrono::milliseconds HandOverAfter{2};
// How long the watcher goes on looking at the loop after the last hand-off; then it sleeps.
constexpr std::chrono::seconds WatchFor{1};

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

struct HttpClient::Job : std::enable_shared_from_this<Job> {
    // Fixed before the job reaches the loop; read-only afterwards.
    std::string url;
    std::filesystem::path path;
    std::chrono::milliseconds responseTimeout{};
    std::chrono::milliseconds readWriteTimeout{};
    int64_t maxBytes = -1;  // the longest body taken; -1: no limit
    ProgressHandler onProgress;
    CompletedHandler onCompleted;
    BodyHandler onBody;
    std::shared_ptr<Channel> channel;

    std::atomic<bool> cancelRequested{false};

    // Touched only by the thread driving the loop.
    CURL* easy = nullptr;
    int fd = -1;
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

    // Guarded by channel->mutex.
    int64_t reportedReceived = 0;
    int64_t reportedTotal = -1;
    bool progressQueued = false;  // a progress event of this job waits in channel->events
    bool ended = false;           // the transfer is over and the file closed; result is set
    bool delivered = false;       // the completion event has been handled
    HttpResult result;
};

// Hands a delivery task to the notification threads (defined with the loop below).
static void QueueDelivery(std::function<void()> task);

struct HttpClient::Channel : std::enable_shared_from_this<Channel> {
    struct Event {
        std::shared_ptr<Job> job;
        bool completion;  // else progress
    };

    // Guards every field below, and the fields of this client's jobs marked as guarded by it.
    std::mutex mutex;
    std::condition_variable changed;  // a job ended, or its completion was delivered
    std::condition_variable idle;     // draining became false
    std::condition_variable posted;   // an event was queued while draining, or a job ended
                                      // (for the delivery inside a blocking call)
    std::deque<Event> events;
    std::shared_ptr<Job> current;  // the download in flight, until its transfer ends
    bool closing = false;          // the client is being destroyed: no more events
    bool draining = false;         // a delivery task of this client is queued or running

    // The channel whose events this thread is delivering, if any.
    static inline thread_local const Channel* delivering = nullptr;

    // On a notification thread: delivers this client's events, in order, until none is left.
    void Drain() {
        std::unique_lock lock(mutex);
        const Channel* outer = std::exchange(delivering, this);
        while (!closing && !events.empty()) DeliverFrontLocked(lock);
        delivering = outer;
        draining = false;
        idle.notify_all();
    }

    // Delivers the oldest event, with the lock released while the handler runs.
    void DeliverFrontLocked(std::unique_lock<std::mutex>& lock) {
        Event event = std::move(events.front());
        events.pop_front();
        Job& job = *event.job;
        if (event.completion) {
            const HttpResult result = job.result;
            lock.unlock();
            Invoke("completion", [&] {
                if (job.onCompleted) job.onCompleted(result);
            });
            lock.lock();
            job.delivered = true;
            changed.notify_all();
        } else {
            const int64_t received = job.reportedReceived;
            const int64_t total = job.reportedTotal;
            job.progressQueued = false;
            lock.unlock();
            Invoke("progress", [&] {
                if (job.onProgress) job.onProgress(received, total);
            });
            lock.lock();
        }
    }

    template <class F>
    static void Invoke(const char* what, F&& call) {
        try {
            call();
        } catch (...) {
            Log::Error(std::string("HttpClient: the ") + what +
                       " handler failed: " + Log::ExceptionText(std::current_exception()));
        }
    }

    void PostLocked(std::shared_ptr<Job> job, bool completion) {
        events.push_back({std::move(job), completion});
        if (draining) {
            posted.notify_all();
        } else {
            draining = true;
            QueueDelivery([self = shared_from_this()] { self->Drain(); });
        }
    }

    // The loop: the latest counts; queues a progress event unless one already waits.
    void PostProgress(Job& job) {
        if (!job.onProgress) return;
        std::lock_guard lock(mutex);
        job.reportedReceived = job.received;
        job.reportedTotal = job.total;
        if (closing || job.progressQueued) return;
        job.progressQueued = true;
        PostLocked(job.shared_from_this(), false);
    }

    // The loop: the job is over and its file closed. The job (and through it this
    // channel) is kept alive by the caller.
    void PostEnd(Job& job, HttpResult result) {
        {
            std::lock_guard lock(mutex);
            job.result = std::move(result);
            job.ended = true;
            if (current.get() == &job) current.reset();
            if (!job.onProgress && !job.onCompleted)
                job.delivered = true;  // nothing to deliver: a blocking caller may go on at once
            else if (!closing)
                PostLocked(job.shared_from_this(), true);
        }
        // After unlocking, so that a woken waiter finds the lock free. posted too: a blocking
        // call inside a handler waits on it, also for a download without handlers.
        changed.notify_all();
        posted.notify_all();
    }
};

namespace {

using Job = HttpClient::Job;

// The process-wide transfer loop. One curl multi handle drives every download; the easy
// handles all use one share handle for connections, DNS results and TLS sessions. libcurl does
// not support one handle or connection being used by several threads at once, so one thread
// at a time runs the loop ("drives"), and the share's locks only make its bookkeeping safe.
//
// A thread wake-up costs tens of microseconds on a busy or virtual machine, several times what
// a small download's own work costs, so the loop does not pass events to another thread:
// when a round of the loop finds events, the driving thread leaves the loop ("hands it off")
// and delivers them itself; when the handlers return, it takes the loop back and goes on. A
// chain of downloads, each started from the completion of the last, so runs on one thread
// with no wake-up at all. So that a slow handler (one that waits before a retry, say) holds
// up no other download, a second thread watches the loop while it is handed off and takes it
// over once the handlers have run for HandOverAfter; threads are added when every one of them
// is delivering events. Events of several clients found in one round: the first client's are
// delivered by the driving thread, the others' by the notification pool.
class Transport {
public:
    static Transport& Instance() {
        static Transport transport;
        return transport;
    }

    void Submit(std::shared_ptr<Job> job) {
        std::unique_lock lock(_mutex);
        _submitted.push_back(std::move(job));
        NudgeLocked(lock);
    }

    // Makes the loop look at the cancel flags now.
    void Wake() {
        std::unique_lock lock(_mutex);
        NudgeLocked(lock);
    }

    // The calling thread is about to wait for a download: when it holds the loop handed off,
    // the watcher takes the loop over at once.
    void HandOver() {
        std::lock_guard lock(_mutex);
        if (_driven || !_handedOff || _handedBy != std::this_thread::get_id()) return;
        _handedBy = {};
        _handedAt = Clock::now() - HandOverAfter;
        _watcherWake.notify_all();
    }

    // The loop's events of this round (called on the driving thread only).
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
        std::lock_guard lock(_mutex);
        StartThreadLocked();
    }

    ~Transport() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;  // from here on no thread is added
            _watcherWake.notify_all();
            _idleWake.notify_all();
        }
        curl_multi_wakeup(_multi);
        for (std::thread& thread : _threads) thread.join();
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

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        Job& job = *static_cast<Job*>(user);
        const size_t n = size * count;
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
        job.channel->PostProgress(job);
        return n;
    }

    // A thread of the loop: drives it whenever it may, watches it while another thread holds
    // it handed off, and waits idle otherwise.
    void Serve() {
        std::unique_lock lock(_mutex);
        bool arriving = true;  // started, or woken, to watch the loop
        for (;;) {
            // Whatever it does now, the thread that was wanted as a watcher has come: it drives,
            // it watches, or another thread watches already.
            if (std::exchange(arriving, false)) _watcherComing = false;
            if (!_driven && MayTakeLoopLocked()) {
                _driven = true;
                _handedOff = false;
                lock.unlock();
                const bool stopped = !Drive();
                lock.lock();
                if (stopped) return;
            } else if (_stopping) {
                return;
            } else if (!_watching) {
                WatchLocked(lock);
            } else {
                ++_idleThreads;
                _idleWake.wait(lock);
                --_idleThreads;
                arriving = true;
            }
        }
    }

    // Whether this thread may drive the loop now: when nobody holds it handed off, when this
    // thread does, when its holder has had it for HandOverAfter, or when the transport stops.
    bool MayTakeLoopLocked() const {
        return !_handedOff || _stopping || _handedBy == std::this_thread::get_id() ||
               Clock::now() >= _handedAt + HandOverAfter;
    }

    // Waits until the loop may be taken over: looks at it every HandOverAfter while hand-offs
    // come, and sleeps until woken once none has come for WatchFor.
    void WatchLocked(std::unique_lock<std::mutex>& lock) {
        _watching = true;
        while (!_stopping && (_driven || !MayTakeLoopLocked())) {
            if (_handedOff && !_driven) {
                _watcherWake.wait_until(lock, _handedAt + HandOverAfter);
            } else if (Clock::now() - _lastHandOff < WatchFor) {
                _watcherWake.wait_for(lock, HandOverAfter);
            } else {
                _watcherAsleep = true;
                _watcherWake.wait(lock);
                _watcherAsleep = false;
            }
        }
        _watching = false;
    }

    // A job was submitted or cancelled: the loop looks at it now. A driving thread may be
    // waiting in curl; a thread holding the loop handed off will look at it when it takes the
    // loop back (and the watcher, should that take long, must be awake).
    void NudgeLocked(std::unique_lock<std::mutex>& lock) {
        if (_driven) {
            lock.unlock();
            curl_multi_wakeup(_multi);
        } else if (_handedOff && _handedBy != std::this_thread::get_id()) {
            if (_watcherAsleep) _watcherWake.notify_all();
        }
    }

    // Makes sure a thread watches the loop that is being handed off.
    void WatcherLocked() {
        if (_watching || _watcherComing || _stopping) return;
        _watcherComing = true;
        if (_idleThreads > 0)
            _idleWake.notify_one();
        else
            StartThreadLocked();
    }

    void StartThreadLocked() {
        _threads.emplace_back([this] { Serve(); });
    }

    // Runs rounds of the loop until one finds events; then hands the loop off and delivers
    // them on this thread. False when the transport stops (every download cancelled).
    bool Drive() {
        for (;;) {
            std::vector<std::shared_ptr<Job>> incoming;
            bool stopping;
            {
                std::lock_guard lock(_mutex);
                incoming.swap(_submitted);
                stopping = _stopping;
            }
            if (stopping) {
                for (auto& job : incoming) Cancelled(*job);
                while (!_active.empty()) Cancelled(*_active.back());
                for (auto& task : _deliveries) _notifiers.Queue(std::move(task));
                _deliveries.clear();
                std::lock_guard lock(_mutex);
                _driven = false;
                return false;
            }
            for (auto& job : incoming) Begin(std::move(job));

            int running = 0;
            curl_multi_perform(_multi, &running);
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
                    Cancelled(job);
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
                {
                    std::lock_guard lock(_mutex);
                    _driven = false;
                    _handedOff = true;
                    _handedBy = std::this_thread::get_id();
                    _handedAt = _lastHandOff = Clock::now();
                    if (_watcherAsleep) _watcherWake.notify_all();
                    WatcherLocked();
                }
                mine();
                return true;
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
        job->fd = ::open(job->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (job->fd < 0) {
            HttpResult result;
            result.error = "cannot open " + job->path.string() + ": " + ErrnoText(errno);
            return End(*job, std::move(result));
        }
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
        if (code == CURLE_OK && (status < 200 || status >= 300)) {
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

    void Cancelled(Job& job) { End(job, CancelledResult()); }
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
            if (!result.ok) ::unlink(job.path.c_str());
        }
        // Keeps the job alive until its completion has been posted.
        std::shared_ptr<Job> self = job.shared_from_this();
        std::erase_if(_active, [&](const std::shared_ptr<Job>& active) { return active.get() == &job; });
        job.channel->PostEnd(job, std::move(result));
    }

    // The notification threads: delivery tasks of the clients whose events the driving thread
    // does not deliver itself. The pool adds a thread whenever every thread is busy, without a
    // cap (see the header for the cost), so a handler that blocks holds up only its own client,
    // however many block at once. Outlives the loop's threads, whose last completions it
    // delivers.
    ThreadPool _notifiers{1, ThreadPool::Unlimited};

    // One lock per kind of data in the share handle (connections, DNS, TLS sessions, the
    // share itself); libcurl takes them around every use of that data.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> _shareLocks;
    CURLSH* _share = nullptr;
    CURLM* _multi = nullptr;

    // clang-format off
    std::mutex _mutex;  // guards every field below up to the driving thread's own
    std::condition_variable _watcherWake;  // the watcher: look at the loop again, or stop
    std::condition_variable _idleWake;     // idle threads: a watcher is wanted, or stop
    std::vector<std::shared_ptr<Job>> _submitted;
    // clang-format on
    bool _stopping = false;
    // clang-format off
    bool _driven = false;     // a thread runs the loop
    bool _handedOff = false;  // the loop waits for the thread that left it to deliver events
    std::thread::id _handedBy;  // that thread; none once it waits for a download itself
    Clock::time_point _handedAt;
    // clang-format on
    Clock::time_point _lastHandOff;
    bool _watching = false;       // a thread watches the loop
    bool _watcherComing = false;  // an idle or new thread is on its way to watch it
    bool _watcherAsleep = false;  // the watcher sleeps until woken
    size_t _idleThreads = 0;
    std::vector<std::thread> _threads;

    // The driving thread only.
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

static void QueueDelivery(std::function<void()> task) { Transport::Instance().Deliver(std::move(task)); }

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
    channel.posted.notify_all();
    if (std::shared_ptr<Job> job = channel.current) {
        job->cancelRequested.store(true);
        Transport::Instance().Wake();
        Transport::Instance().HandOver();
        channel.changed.wait(lock, [&] { return job->ended; });
    }
    // A handler of this client running on another thread is waited for; from inside one of its
    // handlers, the delivery ends when that handler returns.
    if (Channel::delivering != &channel && channel.draining) {
        Transport::Instance().HandOver();
        channel.idle.wait(lock, [&] { return !channel.draining; });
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
                channel->posted.wait(lock);
            else
                channel->DeliverFrontLocked(lock);
        }
    } else {
        channel->changed.wait(lock, [&] { return job->delivered || channel->closing; });
    }
    return job->result;
}

void HttpClient::Cancel() {
    std::shared_ptr<Job> job;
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
