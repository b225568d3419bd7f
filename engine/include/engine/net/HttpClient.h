#pragma once
// The HTTP download client: fetches one URL at a time into a file, writing the bytes to the
// target path as they arrive, with progress and completion events, two time-outs and
// cancellation, plus a blocking form.
//
// Threads. Every transfer of every client is driven by one process-wide loop over libcurl; the
// connection cache, the DNS cache and the TLS sessions are shared by all clients, so a sequence
// of downloads from one server keeps using one connection even when each download has a client
// of its own. The loop runs on threads of its own, one at a time. Events are delivered on
// notification threads (the loop's threads and a pool): one at a time delivers a client's events, in
// order, never two at once; the thread that finds an event delivers it itself (a chain of
// downloads, each started from the last one's completion handler, so makes no thread wake-up),
// and leaves the loop to another thread once its handlers have run for two milliseconds, so a
// slow handler (one that sleeps before retrying, say) holds up only its own client, however many
// handlers are slow at once. The cost: every handler that is still running when another client's
// event is due takes a thread of its own, so N handlers that wait at once hold N threads (each
// with its stack: 8 MiB of address space, some tens of KiB of memory), and the threads once made
// stay, idle, for later events until the process ends; only the system's own limit on threads
// caps them (past it, events wait for a busy thread, as if the handlers shared it). Events never
// arrive on a thread of the caller's, nor inside the call that starts a download (but for the
// blocking form called from a handler, see there). These threads never touch engine objects;
// handlers that need the main thread post to it.
//
// The loop's states. Driving the loop is a role the loop's threads take one at a time; it moves
// only between these states, and only as the table says:
//
//   state       who runs curl       moves to     when, and by whom
//   Free        nobody (a thread    Driven       the first loop thread to look takes it: an idle
//               is on its way)                   one woken, or a new one when all are delivering
//   Driven      the driver          HandedOff    the driver's round found events; it becomes the
//                                                holder and delivers them itself
//   HandedOff   nobody; the holder  Driven       the holder's handlers returned: it takes it back
//               runs handlers       Free         the holder has had it for 2 ms (the watcher
//                                                frees it), or the holder waits for a download
//                                                (a blocking call, a destructor) inside a handler
//
// Events of several clients found in one round: the first client's are delivered by the
// holder, the others' by the notification pool.
//
// Events of one download: any number of progress events, then exactly one completion.
// Progress events are coalesced: a handler that is slower than the network sees fewer events,
// each with the latest counts. The counts only grow, and the last progress event before the
// completion carries every byte received. A download with an empty body has no progress
// event.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Engine {

struct HttpResult {
    bool ok = false;         // the whole body is in the file
    bool cancelled = false;  // ended by Cancel (error is then "cancelled")
    int status = 0;          // HTTP status of the final response; 0 when none arrived
    std::string error;       // why it failed; empty on success
    int64_t bytes = 0;       // body bytes written to the file
    int64_t total = -1;      // the announced body length; -1 when the server sent none
    long connects = 0;       // new connections this download opened; 0 when it reused one
};

class HttpClient {
public:
    // received: body bytes so far. total: the announced body length, -1 when unknown.
    using ProgressHandler = std::function<void(int64_t received, int64_t total)>;
    using CompletedHandler = std::function<void(const HttpResult& result)>;
    // data, size: a piece of the body, just written to the file.
    using BodyHandler = std::function<void(const char* data, size_t size)>;

    static constexpr std::chrono::milliseconds DefaultResponseTimeout{10000};
    static constexpr std::chrono::milliseconds DefaultReadWriteTimeout{30000};

    HttpClient();
    // Cancels the download in flight and waits until its file is closed (and removed). No
    // handler of this client runs after the destructor returns: an event not yet delivered, the
    // completion included, is dropped, and a handler running on another thread is waited for.
    // The destructor may be called from inside a handler of this client (a completion handler
    // that releases its client, say); the handler then simply finishes.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Longest time to the first byte of the response, connecting included. A download that
    // runs out of it fails with an error that starts "response time-out". Zero or less: no limit.
    void SetResponseTimeout(std::chrono::milliseconds timeout);
    // Longest pause between two arrivals of bytes once the response has begun. A download that
    // runs out of it fails with an error that starts "read/write time-out". Zero or less: no limit.
    void SetReadWriteTimeout(std::chrono::milliseconds timeout);
    // Longest body taken. A download whose announced length or received bytes go beyond it
    // fails at once with the error "body longer than N bytes", without writing the bytes
    // beyond. Negative (the default): no limit.
    void SetMaxBytes(int64_t maxBytes);
    std::chrono::milliseconds ResponseTimeout() const { return _responseTimeout; }
    std::chrono::milliseconds ReadWriteTimeout() const { return _readWriteTimeout; }

    // Handlers, called on a notification thread. A download uses the handlers and time-outs
    // set when it starts; set them before DownloadFileAsync, on the thread that calls it.
    ProgressHandler OnProgress;
    CompletedHandler OnCompleted;
    // Called with every piece of the body right after it has been written to the file, in
    // order, so that the pieces together are the file's bytes (a redirect's own page is never
    // passed); for a check of the bytes as they arrive (a digest) without reading the file
    // again. Unlike the others it runs on the thread that drives the transfers, before the
    // progress event that counts the piece: it must be quick, must not block, and must not call
    // into any client. Set it like the others, before the download starts.
    BodyHandler OnBody;

    // Starts fetching url (http or https) into path and returns at once. The file is created
    // or truncated as the request goes out; a download that fails or is cancelled removes
    // it, so a failure never leaves a partial file behind. Redirects are followed (up to
    // ten). A final status other than 2xx (the error then reads "HTTP status 404 (Not Found)"),
    // a body shorter than its announced length, a connection or name-resolution failure, a
    // time-out and a file that cannot be created or written all end the download with an error.
    // Throws std::invalid_argument for a URL that does not parse or is not http(s), and
    // std::logic_error while this client has a download in flight (one at a time; a new one
    // may be started from the completion handler).
    void DownloadFileAsync(const std::string& url, const std::filesystem::path& path);

    // Starts a download as above and waits for it. Returns once its completion handler (if
    // any) has returned; the events are delivered as for DownloadFileAsync. Cancel from
    // another thread ends the wait promptly. Called from inside a handler of this client, it
    // delivers the new download's events itself, on that notification thread.
    HttpResult DownloadFileBlocking(const std::string& url, const std::filesystem::path& path);

    // Ends the download in flight, from any thread, within moments even when the transfer is
    // blocked; its completion then reports cancelled with the error "cancelled". Does nothing
    // when no download is in flight or when it has already ended (the result stays as it was).
    void Cancel();

    // Whether a download has been started and has not yet ended (its completion may still be
    // on its way to the handler).
    bool IsBusy() const;

    struct Job;      // one download
    struct Channel;  // the client's queue of events and their delivery

private:
    std::shared_ptr<Job> Start(const std::string& url, const std::filesystem::path& path);

    std::chrono::milliseconds _responseTimeout = DefaultResponseTimeout;
    std::chrono::milliseconds _readWriteTimeout = DefaultReadWriteTimeout;
    int64_t _maxBytes = -1;
    std::shared_ptr<Channel> _channel;
};

}  // namespace Engine
