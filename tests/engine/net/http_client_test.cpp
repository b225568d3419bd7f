/*
 * Runs HttpClient against two local servers: nginx for ordinary downloads, redirects, connection
 * reuse and many clients at once, and FaultServer for stalls, cut bodies and error answers. A
 * download is started in an asynchronous or a blocking form, and its handlers run on a
 * notification thread. Tests therefore collect what handlers report under a lock and wait for it,
 * or read it after a blocking call has returned. The later tests cover what a handler may do from
 * inside: start further downloads, wait for other clients, block, and destroy its own client or
 * another.
 */
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FaultServer.h"
#include "NginxServer.h"
#include "TestSupport.h"

namespace {

using Engine::HttpClient;
using Engine::HttpResult;
using TestSupport::FaultServer;
using TestSupport::NginxServer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Pseudo-random bytes that depend on size and seed alone: std::mt19937 yields the same sequence on
// every implementation, so a test can rebuild the expected body instead of keeping it.
// Neighbouring pieces differ, which makes a lost, repeated or swapped block show up in a
// comparison.
std::string Pattern(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// Everything one client reported, in order, and the threads it came on.
class Events {
public:
    struct Progress {
        int64_t received;
        int64_t total;
    };

    // Replaces both handlers of the client, so it belongs before a download. The lambdas keep the
    // address of this object: it must stay where it is and outlive the client's handlers.
    void Attach(HttpClient& client) {
        client.OnProgress = [this](int64_t received, int64_t total) {
            Enter();
            {
                std::lock_guard lock(_mutex);
                _progress.push_back({received, total});
                _threads.insert(std::this_thread::get_id());
            }
            Leave();
        };
        client.OnCompleted = [this](const HttpResult& result) {
            Enter();
            std::lock_guard lock(_mutex);
            _completions.push_back(result);
            // Read under the same lock as the pushes, so it is the number of progress events that
            // came before this completion.
            _progressAtCompletion.push_back(_progress.size());
            _threads.insert(std::this_thread::get_id());
            _changed.notify_all();
            Leave();
        };
    }

    // The count-th completion (1 for the first), once it has arrived.
    HttpResult WaitForCompletion(size_t count = 1) {
        // The count starts at 1; zero would pass the wait and then index outside the vector. There
        // is no time limit: a completion that does not come leaves the test waiting here. The copy
        // is made with the lock held.
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return _completions.size() >= count; });
        return _completions[count - 1];
    }

    std::vector<Progress> ProgressEvents() const {
        // Copies under the lock, as the getters after it do, so the caller can go through the list
        // while handlers are still adding to it.
        std::lock_guard lock(_mutex);
        return _progress;
    }
    std::vector<HttpResult> Completions() const {
        std::lock_guard lock(_mutex);
        return _completions;
    }
    // How many progress events had arrived when each completion came.
    std::vector<size_t> ProgressAtCompletion() const {
        std::lock_guard lock(_mutex);
        return _progressAtCompletion;
    }
    std::set<std::thread::id> Threads() const {
        std::lock_guard lock(_mutex);
        return _threads;
    }
    // Whether a handler ever started while another one of the same client was running.
    bool Overlapped() const { return _overlapped; }

private:
    // Outside _mutex on purpose: two handlers running at once would both get past it.
    void Enter() {
        // fetch_add returns the count before the addition: 0 for a handler that is alone, 1 when
        // another has entered and not yet left. The flag is never reset, so a single overlap is
        // remembered to the end.
        if (_inside.fetch_add(1) != 0) _overlapped = true;
        std::this_thread::yield();  // widens the window a second handler would need
    }
    void Leave() { _inside.fetch_sub(1); }

    std::atomic<int> _inside{0};
    std::atomic<bool> _overlapped{false};
    mutable std::mutex _mutex;  // guards every field below
    std::condition_variable _changed;
    std::vector<Progress> _progress;
    std::vector<HttpResult> _completions;
    std::vector<size_t> _progressAtCompletion;
    std::set<std::thread::id> _threads;
};

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() {
        fs::create_directories(www);
        fs::create_directories(out);
    }

    NginxServer& Nginx() {
        // nginx is started on the first call, so tests that need just FaultServer do without it.
        // There is no lock around the creation: a test whose handlers call this has to make the
        // first call itself, before the handlers run.
        if (!_nginx) _nginx = std::make_unique<NginxServer>(www);
        return *_nginx;
    }

    // Declared before www and out, which are built from it in order of declaration, and before
    // _nginx, which is thus destroyed ahead of the directory it serves.
    TestSupport::TempDir dir;
    const fs::path www = dir.path() / "www";  // what nginx serves
    const fs::path out = dir.path() / "out";  // where downloads go

private:
    std::unique_ptr<NginxServer> _nginx;
};

TEST_F(HttpClientTest, ReportsGrowingProgressThenOneCompletion) {
    // 3,158,073 bytes, no multiple of a power-of-two buffer size such as 4096, so the download
    // ends with a partial piece.
    const std::string body = Pattern(3 * 1024 * 1024 + 12345, 1);
    const auto size = static_cast<int64_t>(body.size());
    TestSupport::WriteFile(www / "big.bin", body);
    TestSupport::WriteFile(www / "small.txt", "small");

    Events events;  // outlives the client that reports to it
    HttpClient client;
    events.Attach(client);
    client.DownloadFileAsync(Nginx().Url("big.bin"), out / "big.bin");
    const HttpResult result = events.WaitForCompletion();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.bytes, size);
    EXPECT_EQ(result.total, size);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the binary contents on a mismatch.
    EXPECT_TRUE(TestSupport::ReadFile(out / "big.bin") == body) << "the file differs from the served one";

    const auto progress = events.ProgressEvents();
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].total, size) << "event " << i;
        if (i > 0) {
            EXPECT_GT(progress[i].received, progress[i - 1].received) << "event " << i;
        }
    }
    EXPECT_EQ(progress.back().received, size);
    EXPECT_EQ(events.ProgressAtCompletion().at(0), progress.size()) << "progress after the completion";

    // Exactly one completion: the next one to arrive belongs to the next download.
    client.DownloadFileAsync(Nginx().Url("small.txt"), out / "small.txt");
    const HttpResult second = events.WaitForCompletion(2);
    EXPECT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.bytes, 5);
    EXPECT_EQ(events.Completions().size(), 2u);

    EXPECT_FALSE(events.Overlapped()) << "two handlers of one client ran at once";
    EXPECT_EQ(events.Threads().count(std::this_thread::get_id()), 0u) << "events on the caller's thread";
}

TEST_F(HttpClientTest, FollowsARedirectAndKeepsOnlyTheFinalBody) {
    // nginx answers "/folder" with a 301 and a page of its own, pointing at "/folder/".
    TestSupport::WriteFile(www / "folder" / "index.html", "the index");
    Events events;  // outlives the client that reports to it
    HttpClient client;
    events.Attach(client);
    const HttpResult result = client.DownloadFileBlocking(Nginx().Url("folder"), out / "index.html");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(TestSupport::ReadFile(out / "index.html"), "the index");
    const auto progress = events.ProgressEvents();
    ASSERT_FALSE(progress.empty());
    // The 9 bytes of "the index": neither count nor total includes the page that came with the
    // 301.
    EXPECT_EQ(progress.back().received, 9);
    EXPECT_EQ(progress.back().total, 9);
    // The log is written by another process, so the test waits for the two lines before it indexes
    // them.
    const auto log = Nginx().WaitForAccessLog(2);
    EXPECT_EQ(log[0].status, 301);
    EXPECT_EQ(log[1].status, 200);
}

TEST_F(HttpClientTest, ABodyOfUnknownLengthReportsTotalMinusOne) {
    const std::string body = Pattern(100000, 7);
    FaultServer faults;
    // A chunked answer carries no Content-Length, so the total stays at -1 in the progress events
    // and in the result, even after the last chunk, when the size is known.
    faults.ServeChunked("/chunked", body);
    Events events;  // outlives the client that reports to it
    HttpClient client;
    events.Attach(client);
    const HttpResult result = client.DownloadFileBlocking(faults.Url("/chunked"), out / "chunked.bin");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.total, -1);
    EXPECT_EQ(result.bytes, static_cast<int64_t>(body.size()));
    EXPECT_TRUE(TestSupport::ReadFile(out / "chunked.bin") == body);
    const auto progress = events.ProgressEvents();
    ASSERT_FALSE(progress.empty());
    for (const auto& event : progress) EXPECT_EQ(event.total, -1);
    EXPECT_EQ(progress.back().received, static_cast<int64_t>(body.size()));
}

TEST_F(HttpClientTest, AnErrorStatusIsAFailureNamingIt) {
    FaultServer faults;
    // The number is how many requests get the failure: /flaky recovers after one, while 1000 is
    // more than this test will send to the other two.
    faults.FailFirst("/flaky", 1, 500, "fine now");
    faults.FailFirst("/gone", 1000, 410, "never");
    faults.FailFirst("/nowhere", 1000, 302, "a redirect without a target");
    // An older file under the target's name. The first failure must remove it too, so that stale
    // content cannot pass for a download.
    TestSupport::WriteFile(out / "existing.bin", "old content");
    struct Case {
        std::string url;
        int status;
    };
    const Case cases[] = {
        {Nginx().Url("missing.bin"), 404},
        {faults.Url("/flaky"), 500},
        {faults.Url("/gone"), 410},
        {faults.Url("/nowhere"), 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpClient client;
        const HttpResult result = client.DownloadFileBlocking(c.url, out / "existing.bin");
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.error.find("HTTP status " + std::to_string(c.status)), std::string::npos) << result.error;
        EXPECT_FALSE(fs::exists(out / "existing.bin")) << "a failed download leaves a file behind";
    }

    // The server answers the second request; the failure left nothing behind that spoils it.
    HttpClient client;
    const HttpResult result = client.DownloadFileBlocking(faults.Url("/flaky"), out / "flaky.bin");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(TestSupport::ReadFile(out / "flaky.bin"), "fine now");
}

TEST_F(HttpClientTest, FailuresBeforeTheResponseAreErrors) {
    // A loopback port that nobody listens on.
    int port;
    {
        FaultServer closed;
        // The port outlives the server as a number only: after this block the server is gone and a
        // connection is refused.
        port = closed.Port();
    }
    struct Case {
        std::string name;
        std::string url;
        fs::path path;
    };
    FaultServer faults;
    faults.Serve("/fine", "fine");
    // Three places to fail: connecting, resolving a name (the .invalid domain is reserved and does
    // not resolve), and opening the local file while the server would answer well.
    const Case cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(port) + "/x", out / "refused.bin"},
        {"unresolvable", "http://nonexistent.invalid/x", out / "unresolvable.bin"},
        {"unwritable", faults.Url("/fine"), out / "no-such-folder" / "fine.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        HttpClient client;
        events.Attach(client);
        const HttpResult result = client.DownloadFileBlocking(c.url, c.path);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_NE(result.error, "");
        EXPECT_EQ(result.bytes, 0);
        EXPECT_FALSE(fs::exists(c.path));
        EXPECT_EQ(events.Completions().size(), 1u);
    }
}

TEST_F(HttpClientTest, AFileThatCannotBeMadeEndsItsDownloadWhateverTheServerDoes) {
    // The file is made while the request is on its way: a failure to make it must end the
    // download with its own error, whether the answer is there already or never comes.
    FaultServer faults;
    faults.Serve("/fine", Pattern(20000, 5));
    faults.StallHeaders("/silent");
    fs::create_directories(out / "in-the-way");
    struct Case {
        std::string name;
        std::string url;
        fs::path path;
    };
    const Case cases[] = {
        {"no folder, quick answer", faults.Url("/fine"), out / "no-such-folder" / "fine.bin"},
        {"no folder, no answer", faults.Url("/silent"), out / "no-such-folder" / "silent.bin"},
        {"folder in the way, quick answer", faults.Url("/fine"), out / "in-the-way"},
        {"folder in the way, no answer", faults.Url("/silent"), out / "in-the-way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        HttpClient client;
        client.SetResponseTimeout(5s);  // far beyond the moment the file fails
        size_t seen = 0;
        client.OnBody = [&](const char*, size_t size) { seen += size; };
        events.Attach(client);
        const HttpResult result = client.DownloadFileBlocking(c.url, c.path);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        // With /silent this text is what proves the cause: if the file's failure went unnoticed,
        // the download would end after 5 s with a response time-out instead.
        EXPECT_NE(result.error.find("cannot open " + c.path.string()), std::string::npos) << result.error;
        EXPECT_EQ(result.bytes, 0);
        EXPECT_EQ(seen, 0u) << "bytes passed on that no file holds";
        EXPECT_EQ(events.Completions().size(), 1u);
    }
    EXPECT_FALSE(fs::exists(out / "no-such-folder"));
    EXPECT_TRUE(fs::is_directory(out / "in-the-way")) << "what was in the way is left as it was";
    faults.ReleaseStalls();
}

TEST_F(HttpClientTest, TheBodyHandlerSeesExactlyTheBytesWrittenToTheFile) {
    const std::string big = Pattern(3 * 1024 * 1024 + 777, 11);
    const std::string chunked = Pattern(100000, 12);
    TestSupport::WriteFile(www / "big.bin", big);
    TestSupport::WriteFile(www / "folder" / "index.html", "the index");
    TestSupport::WriteFile(www / "empty.bin", "");
    FaultServer faults;
    faults.ServeChunked("/chunked", chunked);
    const struct {
        std::string url;
        std::string body;  // what the file holds in the end
    } cases[] = {
        {Nginx().Url("big.bin"), big},
        {Nginx().Url("folder"), "the index"},  // the redirect's own page is no part of the body
        {Nginx().Url("empty.bin"), ""},
        {faults.Url("/chunked"), chunked},
    };
    for (const auto& c : cases) {
        HttpClient client;
        std::string seen;
        std::set<std::thread::id> threads;
        // Pieces are appended as they come, so an equal string at the end means that none was
        // lost, repeated or out of order. For the empty file the string must stay empty.
        client.OnBody = [&](const char* data, size_t size) {
            seen.append(data, size);
            threads.insert(std::this_thread::get_id());
        };
        const HttpResult result = client.DownloadFileBlocking(c.url, out / "body.bin");
        ASSERT_TRUE(result.ok) << c.url << ": " << result.error;
        EXPECT_EQ(result.bytes, static_cast<int64_t>(c.body.size())) << c.url;
        EXPECT_TRUE(seen == c.body) << c.url << ": the handler saw " << seen.size() << " bytes";
        EXPECT_TRUE(TestSupport::ReadFile(out / "body.bin") == seen) << c.url;
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << c.url << ": called on the caller's thread";
    }
}

TEST_F(HttpClientTest, TheBodyHandlerNeverSeesBytesBeyondTheLimit) {
    FaultServer faults;
    faults.ServeChunked("/chunked", Pattern(300000, 13));  // no announced length: cut as it arrives
    HttpClient client;
    // With no announced length the limit cannot be checked beforehand. The piece that crosses it
    // must not reach the handler beyond byte 1000, and the count in the result has to agree with
    // what the handler got.
    client.SetMaxBytes(1000);
    size_t seen = 0;
    client.OnBody = [&](const char*, size_t size) { seen += size; };
    const HttpResult result = client.DownloadFileBlocking(faults.Url("/chunked"), out / "long.bin");
    EXPECT_FALSE(result.ok);
    EXPECT_LE(seen, 1000u);
    EXPECT_EQ(static_cast<int64_t>(seen), result.bytes);
}

TEST_F(HttpClientTest, ABodyShorterThanAnnouncedIsAnError) {
    FaultServer faults;
    // Announces 100000 bytes but sends 40000. The result keeps both numbers and the status 200,
    // though the download has failed and its file is removed.
    faults.CutBody("/cut", Pattern(100000, 2), 40000);
    HttpClient client;
    const HttpResult result = client.DownloadFileBlocking(faults.Url("/cut"), out / "cut.bin");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.total, 100000);
    EXPECT_EQ(result.bytes, 40000);
    EXPECT_NE(result.error.find("cut short"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(out / "cut.bin"));
}

TEST_F(HttpClientTest, AStalledServerEndsInTheMatchingTimeOut) {
    FaultServer faults;
    faults.StallHeaders("/silent");
    faults.StallBody("/stuck", Pattern(100000, 3), 1000);
    struct Case {
        std::string path;
        std::chrono::milliseconds response;
        std::chrono::milliseconds readWrite;
        std::string error;
        int64_t bytes;
    };
    // One limit is 300 ms and the other 60 s, swapped between the cases, so the time-out that
    // fires can be told from its text and its moment. /silent sends no headers and falls under the
    // response limit; /stuck has sent headers and 1000 bytes, so the wait for more falls under the
    // read/write limit.
    const Case cases[] = {
        {"/silent", 300ms, 60s, "response time-out", 0},
        {"/stuck", 60s, 300ms, "read/write time-out", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpClient client;
        client.SetResponseTimeout(c.response);
        client.SetReadWriteTimeout(c.readWrite);
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result = client.DownloadFileBlocking(faults.Url(c.path), out / "stalled.bin");
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(result.bytes, c.bytes);
        // A lower bound alone: a loaded machine may take longer without failing the test.
        EXPECT_GE(elapsed, 300ms) << "ended before the time-out";
        EXPECT_FALSE(fs::exists(out / "stalled.bin"));
    }
}

TEST_F(HttpClientTest, CancelEndsAStalledDownloadWithOneCompletion) {
    FaultServer faults;
    faults.StallHeaders("/stall");
    faults.Serve("/after", "after");
    Events events;
    HttpClient client;
    // Far longer than the test may take, so only the cancellation can end the download.
    client.SetResponseTimeout(600s);
    client.SetReadWriteTimeout(600s);
    events.Attach(client);
    client.DownloadFileAsync(faults.Url("/stall"), out / "stall.bin");
    // Once the server has seen the request, the download is surely in flight and can only be
    // waiting for headers.
    faults.WaitForRequests("/stall", 1);
    EXPECT_TRUE(client.IsBusy());

    std::thread([&] { client.Cancel(); }).join();
    const HttpResult result = events.WaitForCompletion();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.error, "cancelled");
    EXPECT_FALSE(fs::exists(out / "stall.bin"));
    // The completion handler may not have returned yet when this runs, so the client has to stop
    // being busy before it calls the handler.
    EXPECT_FALSE(client.IsBusy());
    client.Cancel();  // nothing in flight: no effect

    client.DownloadFileAsync(faults.Url("/after"), out / "after.bin");
    const HttpResult after = events.WaitForCompletion(2);
    EXPECT_TRUE(after.ok) << after.error;
    EXPECT_EQ(events.Completions().size(), 2u);
}

TEST_F(HttpClientTest, CancelFromAnotherThreadEndsABlockingDownload) {
    FaultServer faults;
    faults.StallBody("/stall", Pattern(50000, 4), 5000);
    Events events;
    HttpClient client;
    client.SetResponseTimeout(600s);
    client.SetReadWriteTimeout(600s);
    events.Attach(client);
    HttpResult result;
    std::thread worker([&] { result = client.DownloadFileBlocking(faults.Url("/stall"), out / "stall.bin"); });
    faults.WaitForRequests("/stall", 1);
    // The server has the request, but part of the 5000 bytes may still be under way: the outcome
    // must be the same at either moment.
    client.Cancel();
    worker.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.error, "cancelled");
    EXPECT_FALSE(fs::exists(out / "stall.bin"));
    EXPECT_EQ(events.Completions().size(), 1u);
}

TEST_F(HttpClientTest, TheBlockingFormReturnsAfterItsHandlers) {
    const std::string body = Pattern(1024 * 1024, 5);
    TestSupport::WriteFile(www / "file.bin", body);
    // Plain variables: the client orders the handlers' writes before its return.
    int64_t lastReceived = 0;
    int completions = 0;
    std::thread::id handlerThread;
    HttpClient client;
    client.OnProgress = [&](int64_t received, int64_t) { lastReceived = received; };
    client.OnCompleted = [&](const HttpResult&) {
        ++completions;
        handlerThread = std::this_thread::get_id();
    };
    const HttpResult result = client.DownloadFileBlocking(Nginx().Url("file.bin"), out / "file.bin");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes, static_cast<int64_t>(body.size()));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(lastReceived, static_cast<int64_t>(body.size()));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_TRUE(TestSupport::ReadFile(out / "file.bin") == body);
}

TEST_F(HttpClientTest, ABlockingDownloadInsideAHandlerDeliversItsOwnEvents) {
    TestSupport::WriteFile(www / "a.txt", "first");
    TestSupport::WriteFile(www / "b.txt", "second!");
    TestSupport::WriteFile(www / "c.txt", "third");
    std::mutex mutex;  // guards the fields below
    std::condition_variable finished;
    std::vector<std::string> log;
    HttpResult nested, quiet;
    bool done = false;
    HttpClient client;
    client.OnProgress = [&](int64_t received, int64_t) {
        std::lock_guard lock(mutex);
        log.push_back("progress " + std::to_string(received));
    };
    client.OnCompleted = [&](const HttpResult& result) {
        {
            // The lock covers just this block. The nested download below delivers its events on
            // this very thread, and its handlers lock the same mutex, which would deadlock if it
            // were still held here.
            std::lock_guard lock(mutex);
            log.push_back("completed " + std::to_string(result.bytes));
            // The log has 2 entries when the outer completion arrives and 4 when the nested one
            // does, so the nested call returns here instead of starting downloads of its own.
            if (log.size() > 2) return;  // the nested download's completion
        }
        // Its events can only come here, on this thread, while this handler waits.
        HttpResult second = client.DownloadFileBlocking(Nginx().Url("b.txt"), out / "b.txt");
        // The third download has no handlers and must leave the log at four entries. The handler
        // that is running clears its own member here and goes on using its captures, so the client
        // must not be running it from that member.
        client.OnProgress = nullptr;
        client.OnCompleted = nullptr;
        HttpResult third = client.DownloadFileBlocking(Nginx().Url("c.txt"), out / "c.txt");
        std::lock_guard lock(mutex);
        nested = second;
        quiet = third;
        done = true;
        finished.notify_all();
    };
    client.DownloadFileAsync(Nginx().Url("a.txt"), out / "a.txt");
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    EXPECT_TRUE(nested.ok) << nested.error;
    EXPECT_TRUE(quiet.ok) << quiet.error;
    EXPECT_EQ(log, (std::vector<std::string>{"progress 5", "completed 5", "progress 7", "completed 7"}));
    EXPECT_EQ(TestSupport::ReadFile(out / "b.txt"), "second!");
    EXPECT_EQ(TestSupport::ReadFile(out / "c.txt"), "third");
}

TEST_F(HttpClientTest, SequentialDownloadsOfTwoClientsShareOneConnection) {
    TestSupport::WriteFile(www / "a.txt", "first");
    TestSupport::WriteFile(www / "b.txt", "second");
    HttpResult first, second;
    {
        // The scope ends the first client before the second exists, so an open connection can pass
        // between them only if something that outlives the clients holds it.
        HttpClient client;
        first = client.DownloadFileBlocking(Nginx().Url("a.txt"), out / "a.txt");
    }
    {
        HttpClient client;
        second = client.DownloadFileBlocking(Nginx().Url("b.txt"), out / "b.txt");
    }
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(first.connects, 1);
    EXPECT_EQ(second.connects, 0) << "the second download opened a connection of its own";

    const auto log = Nginx().WaitForAccessLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].uri, "/a.txt");
    EXPECT_EQ(log[1].uri, "/b.txt");
    EXPECT_EQ(log[0].connection, log[1].connection);
    // The request number counts within a connection: one higher on the same connection means that
    // nothing else was sent on it between the two.
    EXPECT_EQ(log[1].request, log[0].request + 1);
}

TEST_F(HttpClientTest, ALargeDownloadGoesStraightToTheFile) {
    constexpr int64_t size = 256ll * 1024 * 1024;
    TestSupport::WriteFile(www / "huge.bin", "");
    fs::resize_file(www / "huge.bin", size);  // sparse: no disk needed
    HttpClient client;
    const HttpResult result = client.DownloadFileBlocking(Nginx().Url("huge.bin"), out / "huge.bin");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes, size);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(out / "huge.bin")), size);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so the limit is 64 MiB against a body of 256 MiB. It is the
    // peak of the whole process since its start, not of this download. Sanitizer builds are left
    // out because their bookkeeping adds to resident memory.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident KiB: the body was held in memory";
#endif
}

// The pattern of a retrying download queue: the completion handler destroys its client and
// starts the next download with a new one, all on the notification thread.
TEST_F(HttpClientTest, AHandlerMayDestroyItsClientAndStartTheNext) {
    constexpr int files = 3;
    for (int i = 0; i < files; ++i)
        TestSupport::WriteFile(www / (std::to_string(i) + ".txt"), "file " + std::to_string(i));
    struct Chain {
        std::string baseUrl;
        fs::path folder;
        std::mutex mutex;  // guards client and results
        std::condition_variable done;
        std::unique_ptr<HttpClient> client;
        std::vector<HttpResult> results;

        // Makes the client for file i and starts it. Its handler moves the client out of the
        // member, destroys it and calls Start(i + 1), so three files take three clients, with one
        // in the member at a time.
        void Start(int i) {
            auto next = std::make_unique<HttpClient>();
            next->OnCompleted = [this, i](const HttpResult& result) {
                std::unique_ptr<HttpClient> finished;
                {
                    std::lock_guard lock(mutex);
                    results.push_back(result);
                    // Moved out under the lock but destroyed after it, so this handler does not
                    // hold the mutex while the destructor runs.
                    finished = std::move(client);
                }
                finished.reset();  // the client whose handler this is
                // Both i and this are captures of a handler whose client is gone by now: the
                // handler has to outlive the client it belongs to.
                if (i + 1 < files) {
                    Start(i + 1);
                } else {
                    std::lock_guard lock(mutex);
                    done.notify_all();
                }
            };
            const auto name = std::to_string(i) + ".txt";
            // Held until the download has been started: a completion that comes quickly waits for
            // this lock in its handler, so it finds its client in the member and DownloadFileAsync
            // has returned on it.
            std::lock_guard lock(mutex);
            client = std::move(next);
            client->DownloadFileAsync(baseUrl + name, folder / name);
        }
    } chain;
    chain.baseUrl = Nginx().Url();
    chain.folder = out;
    chain.Start(0);
    {
        std::unique_lock lock(chain.mutex);
        chain.done.wait(lock, [&] { return chain.results.size() == files; });
    }
    for (int i = 0; i < files; ++i) {
        EXPECT_TRUE(chain.results[i].ok) << chain.results[i].error;
        EXPECT_EQ(TestSupport::ReadFile(out / (std::to_string(i) + ".txt")), "file " + std::to_string(i));
    }
}

// A handler that waits holds up no other client: here each completion handler but the last
// starts the next client's download and waits for its completion, so three handlers are
// waiting at once while the last download runs and is delivered.
TEST_F(HttpClientTest, HandlersThatWaitForOtherClientsHoldUpNone) {
    constexpr int depth = 4;
    for (int i = 0; i < depth; ++i)
        TestSupport::WriteFile(www / (std::to_string(i) + ".txt"), "file " + std::to_string(i));
    struct Nest {
        std::string baseUrl;
        fs::path folder;
        std::mutex mutex;  // guards results
        std::condition_variable changed;
        std::vector<HttpResult> results = std::vector<HttpResult>(depth);
        // Guarded by the mutex as well. Elements of a vector<bool> share bytes, so handlers could
        // not write different ones without a lock.
        std::vector<bool> ended = std::vector<bool>(depth, false);
        std::vector<std::unique_ptr<HttpClient>> clients;

        // Starts download i; its handler, but for the last one, starts i + 1 and waits for it.
        void Start(int i) {
            HttpClient& client = *clients[i];
            client.OnCompleted = [this, i](const HttpResult& result) {
                if (i + 1 < depth) {
                    Start(i + 1);
                    std::unique_lock lock(mutex);
                    // With four clients, handler 0 waits for 1, 1 for 2 and 2 for 3; the last sets
                    // ended[3], and the flags then follow back to ended[0]. The time limit turns a
                    // stuck chain into a failure: a handler that gives up leaves its flag false.
                    if (!changed.wait_for(lock, 20s, [&] { return ended[i + 1]; })) return;  // held up: fails below
                }
                std::lock_guard lock(mutex);
                results[i] = result;
                ended[i] = true;
                changed.notify_all();
            };
            const auto name = std::to_string(i) + ".txt";
            client.DownloadFileAsync(baseUrl + name, folder / name);
        }
    } nest;
    nest.baseUrl = Nginx().Url();
    nest.folder = out;
    for (int i = 0; i < depth; ++i) nest.clients.push_back(std::make_unique<HttpClient>());
    nest.Start(0);
    {
        std::unique_lock lock(nest.mutex);
        ASSERT_TRUE(nest.changed.wait_for(lock, 30s, [&] { return nest.ended[0]; }))
            << "a waiting handler held up the next download";
    }
    for (int i = 0; i < depth; ++i) {
        EXPECT_TRUE(nest.results[i].ok) << i << ": " << nest.results[i].error;
        EXPECT_EQ(TestSupport::ReadFile(out / (std::to_string(i) + ".txt")), "file " + std::to_string(i));
    }
}

// A handler that blocks for good stops nothing but its own client: a small and a large
// download started from another thread meanwhile both end.
TEST_F(HttpClientTest, ABlockedHandlerHoldsUpOnlyItsOwnClient) {
    TestSupport::WriteFile(www / "a.txt", "first");
    TestSupport::WriteFile(www / "b.txt", "second");
    TestSupport::WriteFile(www / "c.bin", Pattern(3'000'000, 9));
    std::mutex mutex;
    std::condition_variable changed;
    bool blocked = false, release = false;
    HttpClient blocking;
    blocking.OnCompleted = [&](const HttpResult&) {
        std::unique_lock lock(mutex);
        blocked = true;
        changed.notify_all();
        // The wait gives up the mutex, so the test can see blocked and later set release. Until
        // then the handler does not return.
        changed.wait(lock, [&] { return release; });
    };
    Events second, third;
    HttpClient b, c;
    second.Attach(b);
    third.Attach(c);
    blocking.DownloadFileAsync(Nginx().Url("a.txt"), out / "a.txt");
    {
        // The other downloads start once the handler is known to be inside its wait; without this
        // they might be over before it blocks.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocked; });
    }
    b.DownloadFileAsync(Nginx().Url("b.txt"), out / "b.txt");
    c.DownloadFileAsync(Nginx().Url("c.bin"), out / "c.bin");
    EXPECT_TRUE(second.WaitForCompletion().ok);
    EXPECT_TRUE(third.WaitForCompletion().ok);
    EXPECT_EQ(TestSupport::ReadFile(out / "b.txt"), "second");
    EXPECT_EQ(fs::file_size(out / "c.bin"), 3'000'000u);
    {
        std::lock_guard lock(mutex);
        // Has to happen before the test returns, because the destructor of blocking waits for its
        // handler.
        release = true;
        changed.notify_all();
    }
}

// However many handlers wait at once, each holds up only its own client: with 300 clients
// whose completion handlers all wait together, 20 more clients' downloads all end.
TEST_F(HttpClientTest, ThreeHundredWaitingHandlersHoldUpNoOtherClient) {
    constexpr int waiting = 300, quick = 20;
    TestSupport::WriteFile(www / "w.txt", "w");
    TestSupport::WriteFile(www / "q.txt", "quick");
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool release = false;
    std::vector<std::unique_ptr<HttpClient>> held;
    for (int i = 0; i < waiting; ++i) {
        auto& client = *held.emplace_back(std::make_unique<HttpClient>());
        client.OnCompleted = [&](const HttpResult&) {
            std::unique_lock lock(mutex);
            ++inside;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        };
        client.DownloadFileAsync(Nginx().Url("w.txt"), out / ("w" + std::to_string(i) + ".txt"));
    }
    // Let them go on every way out, so that the clients' destructors do not wait for good.
    struct Release {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& release;
        // An ASSERT that fails returns from the test at once, and this runs then too. The object
        // is declared after held, so it is destroyed first, and the clients then find their
        // handlers free to end.
        ~Release() {
            std::lock_guard lock(mutex);
            release = true;
            changed.notify_all();
        }
    } releaseOnExit{mutex, changed, release};
    {
        std::unique_lock lock(mutex);
        // Reaches 300 only if that many handlers are inside at the same moment, since none leaves
        // before release is set.
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return inside == waiting; }))
            << inside << " of " << waiting << " handlers run at once: the others wait for a thread";
    }
    // Sized once and not grown: Events holds a mutex and cannot be moved, and the handlers keep
    // its address. Declared before the clients that report to it, so it outlives them.
    std::vector<Events> events(quick);
    std::vector<std::unique_ptr<HttpClient>> quickClients;
    for (int i = 0; i < quick; ++i) {
        auto& client = *quickClients.emplace_back(std::make_unique<HttpClient>());
        events[i].Attach(client);
        client.DownloadFileAsync(Nginx().Url("q.txt"), out / ("q" + std::to_string(i) + ".txt"));
    }
    for (int i = 0; i < quick; ++i) EXPECT_TRUE(events[i].WaitForCompletion().ok) << i;
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(release) << "every quick client ended while the 300 handlers waited";
        EXPECT_EQ(inside, waiting);
    }
}

// Several clients at once, each a chain of downloads started from its completion handlers,
// whose handlers take from no time to longer than the loop waits for them before another thread
// takes it over, some through the blocking form: every download ends, once, with its own bytes,
// and no client's handlers overlap.
TEST_F(HttpClientTest, ChainsOfQuickAndSlowHandlersOnSeveralClientsAllEnd) {
    // Six clients with twelve files each give 72 downloads. The bodies grow from 100 to 33,100
    // bytes and differ by seed, so a mix-up between downloads changes the content.
    constexpr int clients = 6, chain = 12;
    for (int i = 0; i < chain; ++i)
        TestSupport::WriteFile(www / (std::to_string(i) + ".bin"), Pattern(100 + 3000 * i, i));
    struct Chain {
        std::string baseUrl;
        fs::path folder;
        int seed = 0;
        Events events;
        // Declared after events, so it is destroyed before the object its handlers report to.
        HttpClient client;
        std::mutex mutex;  // guards ended
        std::condition_variable changed;
        bool ended = false;

        void Start(int i) {
            const auto name = std::to_string(i) + ".bin";
            // The client's seed goes into the local name, as in 2-5.bin, so that six clients
            // fetching the same files do not write over each other.
            client.DownloadFileAsync(baseUrl + name, folder / (std::to_string(seed) + "-" + name));
        }
        // The handler of download i: waits 0-3 ms, then starts the next, by the blocking form one
        // time in four (whose completion, delivered inside that call, goes on with the chain).
        void Next(int i) {
            // The % and the * work from left to right: for i = 1 and seed = 2 the sum is 7 + 26 =
            // 33, 33 % 4 is 1, and times 1000 that makes 1 ms.
            std::this_thread::sleep_for(std::chrono::microseconds((i * 7 + seed * 13) % 4 * 1000));
            if (i + 1 == chain) {
                std::lock_guard lock(mutex);
                ended = true;
                changed.notify_all();
            } else if ((i + seed) % 4 == 3) {
                const auto name = std::to_string(i + 1) + ".bin";
                // For seed 0 this branch is taken after downloads 3 and 7. The call returns after
                // the completion handler of i + 1 has run, which by then has itself started i + 2
                // or ended the chain.
                client.DownloadFileBlocking(baseUrl + name, folder / (std::to_string(seed) + "-" + name));
            } else {
                Start(i + 1);
            }
        }
    };
    std::vector<std::unique_ptr<Chain>> chains;
    for (int c = 0; c < clients; ++c) {
        auto& one = *chains.emplace_back(std::make_unique<Chain>());
        one.baseUrl = Nginx().Url();
        one.folder = out;
        one.seed = c;
        one.events.Attach(one.client);
        auto record = one.client.OnCompleted;
        // Wraps the handler that Attach installed. record returns before Next is called, so Events
        // counts that handler as left by then; otherwise the events of a nested blocking download
        // would be taken for an overlap. one refers to a Chain on the heap, whose address stays
        // the same when chains grows.
        one.client.OnCompleted = [&one, record](const HttpResult& result) {
            record(result);
            // Which download this was: the count of completions so far, the nested ones included.
            one.Next(static_cast<int>(one.events.Completions().size()) - 1);
        };
    }
    for (auto& one : chains) one->Start(0);
    for (auto& one : chains) {
        std::unique_lock lock(one->mutex);
        ASSERT_TRUE(one->changed.wait_for(lock, 60s, [&] { return one->ended; }))
            << "client " << one->seed << " stalled";
    }
    for (auto& one : chains) {
        const auto results = one->events.Completions();
        ASSERT_EQ(results.size(), static_cast<size_t>(chain)) << "client " << one->seed;
        for (int i = 0; i < chain; ++i) {
            EXPECT_TRUE(results[i].ok) << one->seed << "/" << i << ": " << results[i].error;
            const auto file = out / (std::to_string(one->seed) + "-" + std::to_string(i) + ".bin");
            EXPECT_EQ(TestSupport::ReadFile(file), Pattern(100 + 3000 * i, i));
        }
        EXPECT_FALSE(one->events.Overlapped()) << "client " << one->seed;
    }
}

TEST_F(HttpClientTest, DestroyingAClientMidDownloadEndsItWithoutFurtherEvents) {
    FaultServer faults;
    faults.StallBody("/stall", Pattern(50000, 6), 5000);
    Events events;
    auto client = std::make_unique<HttpClient>();
    client->SetReadWriteTimeout(600s);
    events.Attach(*client);
    client->DownloadFileAsync(faults.Url("/stall"), out / "stall.bin");
    // The request has arrived, so the client is destroyed with a download in flight, one that the
    // server leaves unfinished.
    faults.WaitForRequests("/stall", 1);
    // The checks follow without a wait, so the destructor may return only when the partial file is
    // gone and no event can come any more.
    client.reset();
    EXPECT_FALSE(fs::exists(out / "stall.bin")) << "the partial file outlived the client";
    EXPECT_TRUE(events.Completions().empty());
}

// A handler may destroy another client whose download is in flight: the destructor waits on
// that handler's thread while the loop ends the download, which then reports nothing and leaves
// no file; the loop goes on for the next download.
TEST_F(HttpClientTest, AHandlerMayDestroyAnotherClientMidDownload) {
    FaultServer faults;
    faults.StallBody("/stall", Pattern(50000, 6), 5000);
    TestSupport::WriteFile(www / "a.txt", "first");
    Events stalled;
    auto other = std::make_unique<HttpClient>();
    other->SetReadWriteTimeout(600s);
    stalled.Attach(*other);
    other->DownloadFileAsync(faults.Url("/stall"), out / "stall.bin");
    faults.WaitForRequests("/stall", 1);

    std::promise<HttpResult> done;
    HttpClient client;
    client.OnCompleted = [&](const HttpResult& result) {
        other.reset();
        // Set after the reset, so that when get() returns the other client is gone and its file
        // can be checked.
        done.set_value(result);
    };
    client.DownloadFileAsync(Nginx().Url("a.txt"), out / "a.txt");
    const HttpResult result = done.get_future().get();
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(fs::exists(out / "stall.bin")) << "the partial file outlived its client";
    EXPECT_TRUE(stalled.Completions().empty());

    // The old handler would set the promise a second time, which throws std::future_error.
    client.OnCompleted = nullptr;
    const HttpResult next = client.DownloadFileBlocking(Nginx().Url("a.txt"), out / "b.txt");
    EXPECT_TRUE(next.ok) << next.error;
}

TEST_F(HttpClientTest, RefusesOtherUrlsAndASecondDownloadInFlight) {
    FaultServer faults;
    faults.StallHeaders("/stall");
    Events events;
    HttpClient client;
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/hostname", "not a url", ""}) {
        SCOPED_TRACE(url);
        // Bad URLs are refused by the call itself, with an exception, and the client stays idle;
        // the download further down can thus start on it.
        EXPECT_THROW(client.DownloadFileAsync(url, out / "x"), std::invalid_argument);
        EXPECT_FALSE(client.IsBusy());
    }

    events.Attach(client);
    client.DownloadFileAsync(faults.Url("/stall"), out / "stall.bin");
    // The refusal must leave the first download alone: it is still there for Cancel, and its
    // completion is the one awaited below.
    EXPECT_THROW(client.DownloadFileAsync(faults.Url("/stall"), out / "other.bin"), std::logic_error);
    client.Cancel();
    EXPECT_TRUE(events.WaitForCompletion().cancelled);
}

}  // namespace
