#pragma once
// A small embedded HTTP server (cpp-httplib) on a free loopback port that answers each path
// the way a test asks: fixed bytes (with or without their length), a failure status for the
// first requests, a body cut short, or a response that stalls. Paths nobody configured answer 404.
//
// Every response carries "Connection: close", so no client keeps an idle connection open and
// the server stops at once. Stalled responses hold a server thread until ReleaseStalls or the
// destructor; the connection is then closed without the rest of the response.
//
// Programs that include this link the CMake target tarvex_fault_server (cpp-httplib, and what
// ThreadSanitizer builds need for the suppressions below).

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__SANITIZE_THREAD__)
// cpp-httplib is a library built without ThreadSanitizer. It publishes lazily made statics to its
// other threads through loads the sanitizer cannot see, which it then reports as races between
// httplib's own threads. Reports from inside that library are not about our code: skip them.
// "used": emitted by every file that includes this, though nothing here calls it.
extern "C" [[gnu::used]] inline const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif

namespace TestSupport {

class FaultServer {
public:
    FaultServer() {
        _server.Get(
            ".*", [this](const httplib::Request& request, httplib::Response& response) { Answer(request, response); });
        _port = _server.bind_to_any_port("127.0.0.1");
        if (_port <= 0) throw std::runtime_error("FaultServer: cannot bind a loopback port");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~FaultServer() {
        {
            std::lock_guard lock(_mutex);
            _stallsReleased = true;
        }
        _release.notify_all();
        _server.stop();
        _thread.join();
    }

    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int Port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by path, which starts with "/".
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    // 200 with these bytes.
    void Serve(const std::string& path, std::string body) { Set(path, {Kind::Bytes, 0, 200, std::move(body), 0}); }

    // 200 with these bytes in chunks, without announcing their length.
    void ServeChunked(const std::string& path, std::string body) {
        Set(path, {Kind::Chunked, 0, 200, std::move(body), 0});
    }

    // status for the first `failures` requests, then 200 with body.
    void FailFirst(const std::string& path, int failures, int status, std::string body) {
        Set(path, {Kind::FailFirst, failures, status, std::move(body), 0});
    }

    // Announces body.size() bytes, sends the first `sent` of them, then closes the connection.
    void CutBody(const std::string& path, std::string body, size_t sent) {
        Set(path, {Kind::Cut, 0, 200, std::move(body), sent});
    }

    // Reads the request and sends nothing until the stall is released.
    void StallHeaders(const std::string& path) { Set(path, {Kind::StallHeaders, 0, 200, {}, 0}); }

    // Sends the headers (announcing body.size() bytes) and the first `sent` bytes, then nothing
    // until the stall is released.
    void StallBody(const std::string& path, std::string body, size_t sent) {
        Set(path, {Kind::StallBody, 0, 200, std::move(body), sent});
    }

    // Ends every stall, present and future.
    void ReleaseStalls() {
        {
            std::lock_guard lock(_mutex);
            _stallsReleased = true;
        }
        _release.notify_all();
    }

    // Requests that have arrived for path so far.
    int Requests(const std::string& path) const {
        std::lock_guard lock(_mutex);
        auto found = _requests.find(path);
        return found == _requests.end() ? 0 : found->second;
    }

    // Blocks until count requests for path have arrived (a stalled one included).
    void WaitForRequests(const std::string& path, int count) const {
        std::unique_lock lock(_mutex);
        _arrived.wait(lock, [&] {
            auto found = _requests.find(path);
            return found != _requests.end() && found->second >= count;
        });
    }

private:
    enum class Kind { Bytes, Chunked, FailFirst, Cut, StallHeaders, StallBody };
    struct Route {
        Kind kind;
        int failures;
        int status;
        std::string body;
        size_t sent;
    };

    void Set(const std::string& path, Route route) {
        std::lock_guard lock(_mutex);
        _routes.insert_or_assign(path, std::move(route));
    }

    void WaitForRelease() {
        std::unique_lock lock(_mutex);
        _release.wait(lock, [this] { return _stallsReleased; });
    }

    // Runs on a server thread.
    void Answer(const httplib::Request& request, httplib::Response& response) {
        response.set_header("Connection", "close");
        Route route;
        int count;
        {
            std::lock_guard lock(_mutex);
            count = ++_requests[request.path];
            auto found = _routes.find(request.path);
            if (found == _routes.end()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                _arrived.notify_all();
                return;
            }
            route = found->second;
        }
        _arrived.notify_all();
        switch (route.kind) {
            case Kind::Bytes: response.set_content(route.body, "application/octet-stream"); return;
            case Kind::Chunked: {
                auto body = std::make_shared<std::string>(std::move(route.body));
                response.set_chunked_content_provider(
                    "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                        if (offset < body->size()) {
                            sink.write(body->data() + offset, std::min<size_t>(4096, body->size() - offset));
                        } else {
                            sink.done();
                        }
                        return true;
                    });
                return;
            }
            case Kind::FailFirst:
                if (count <= route.failures) {
                    response.status = route.status;
                    response.set_content("failure", "text/plain");
                } else {
                    response.set_content(route.body, "application/octet-stream");
                }
                // clang-format off
            return;
        case Kind::StallHeaders:
            WaitForRelease();
            response.status = 503;
            return;
        case Kind::Cut:
        case Kind::StallBody: {
            const bool stall = route.kind == Kind::StallBody;
            auto body = std::make_shared<std::string>(std::move(route.body));
            const size_t sent = std::min(route.sent, body->size());
            response.set_content_provider(
                body->size(), "application/octet-stream",
                [this, body, sent, stall](size_t, size_t, httplib::DataSink& sink) {
                    sink.write(body->data(), sent);
                    if (stall) WaitForRelease();
                    return false;  // the rest never comes: the connection is closed
                });
            return;
        }
                // clang-format on
        }
    }

    httplib::Server _server;
    int _port = 0;
    std::thread _thread;

    // clang-format off
    mutable std::mutex _mutex;  // guards _routes, _requests and _stallsReleased
    mutable std::condition_variable _arrived;  // a request arrived
    std::condition_variable _release;          // _stallsReleased became true
    std::map<std::string, Route> _routes;
    // clang-format on
    std::map<std::string, int> _requests;
    bool _stallsReleased = false;
};

}  // namespace TestSupport
