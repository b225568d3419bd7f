// The content update against real servers: the download queue, the normal update end to end,
// an interrupted update run again, the install failure, the before-play and in-play updates,
// and the faults a content server can show (failure statuses, bodies cut short, stalls, wrong
// bytes), each retried until right.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FaultServer.h"
#include "NginxServer.h"
#include "UpdateTestSupport.h"
#include "engine/services/Log.h"
#include "resources/NRes_LoadM.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NUpdateInPlayBefore.h"
#include "resources/NWeb1.h"
#include "zutil/ZEncrypt.h"

namespace fs = std::filesystem;
using namespace QX;
using UpdateTest::File;
using UpdateTest::List;
using Strings = std::vector<std::string>;

namespace {

// Calls a function with every error line, on the thread that logs it: lets a test change what
// the server answers between two attempts, before the retry can start.
class ErrorLineHook final : public Engine::LogSink {
public:
    explicit ErrorLineHook(std::function<void(const std::string&)> onError) : _onError(std::move(onError)) {}
    void Write(Engine::LogLevel level, std::string_view text, const Engine::Object*) override {
        if (level == Engine::LogLevel::Error) _onError(std::string(text));
    }

private:
    std::function<void(const std::string&)> _onError;
};

// Installs an ErrorLineHook for its lifetime.
class ScopedErrorHook {
public:
    explicit ScopedErrorHook(std::function<void(const std::string&)> onError)
        : _sink(std::make_shared<ErrorLineHook>(std::move(onError))) {
        Engine::Log::AddSink(_sink);
    }
    ~ScopedErrorHook() { Engine::Log::RemoveSink(_sink); }

private:
    std::shared_ptr<ErrorLineHook> _sink;
};

// Keeps what callbacks on other threads report.
struct Record {
    mutable std::mutex mutex;  // guards events and offMain
    Strings events;
    bool offMain = false;  // a callback ran on the test's (main) thread
    std::thread::id main = std::this_thread::get_id();

    void Add(std::string e) {
        std::lock_guard lock(mutex);
        if (std::this_thread::get_id() == main) offMain = true;
        events.push_back(std::move(e));
    }
    Strings Events() const {
        std::lock_guard lock(mutex);
        return events;
    }
    size_t Count() const {
        std::lock_guard lock(mutex);
        return events.size();
    }
};

size_t Count(const Strings& lines, const std::string& fragment) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(fragment) != std::string::npos;
    return n;
}

}  // namespace

class UpdateRun : public UpdateStateTest {
protected:
    // Lays the files out as a content set of version ver: ver/part/path for the normal update,
    // ver/path for the play-time ones. Returns the remote list's text.
    std::string Publish(const std::string& ver, const std::vector<File>& files) {
        for (const auto& f : files) {
            TestSupport::WriteFile(serverRoot / (ver + "/" + f.part + "/" + f.path), f.body);
            TestSupport::WriteFile(serverRoot / (ver + "/" + f.path), f.body);
        }
        return List(files);
    }

    TestSupport::NginxServer& Nginx() {
        if (!nginx) nginx = std::make_unique<TestSupport::NginxServer>(serverRoot.path());
        return *nginx;
    }

    // The URIs nginx was asked for, once count requests have been logged.
    Strings Requests(size_t count) {
        Strings uris;
        for (const auto& e : Nginx().WaitForAccessLog(count)) uris.push_back(e.uri);
        return uris;
    }

    // NUpdate as the game sets it up: lists, URL, target version, remote list, part table,
    // fetch list.
    void Prepare(const std::string& url, const std::string& ver, const std::string& remote, const Strings& parts = {}) {
        // A client package carries both files; without them the loaders would log their absence.
        if (!fs::exists(Streaming("verData.bytes"))) UpdateTest::WriteList(Streaming("verData.bytes"), "");
        if (!fs::exists(Streaming("verPart.txt"))) TestSupport::WriteFile(Streaming("verPart.txt"), "");
        NUpdate::Init();
        NUpdate::_data->_verUrl = url;
        NUpdate::_data->_updateVer = CsVer(ver);
        NUpdate::_data->AddDataItem_Up(remote, ver, parts);
        bool read = false;
        NUpdate::CheckUpdatePart([&] { read = true; });
        ASSERT_TRUE(FramesUntil([&] { return read; }));
        ComputeFetchList();
    }

    // Init_UpdateNormal and Start_UpdateNormal with callbacks that record on the main thread.
    void StartNormal(const Strings& parts) {
        NUpdate::Init_UpdateNormal(parts);
        NUpdate::Start_UpdateNormal([this](const std::string& e, const std::string& arg) { Main(e + " " + arg); },
                                    [this](const std::string& e) { Main("tip " + e); },
                                    [this] {
                                        Main("end");
                                        ended = true;
                                    });
    }

    // Runs the normal ("normal") or the in-play update of parts to its end; false when it does
    // not end within the pump's time.
    bool RunToEnd(const std::string& strategy, const Strings& parts) {
        if (strategy == "normal") {
            ended = false;
            StartNormal(parts);
            return PumpUntil([&] { return ended; });
        }
        NUpdate::VerParts.emplace();
        NUpdateInPlay::Start();
        const bool done = PumpUntil([&] { return log->Contains(Engine::LogLevel::Info, "====》动态更新完成。"); });
        NUpdateInPlay::Dispose();
        return done;
    }

    void Main(const std::string& e) {
        if (std::this_thread::get_id() != mainThread) offMainThread = true;
        messages.push_back(e);
    }

    bool Has(const std::string& message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    TestSupport::TempDir serverRoot;
    std::unique_ptr<TestSupport::NginxServer> nginx;
    std::thread::id mainThread = std::this_thread::get_id();
    Strings messages;  // main thread only
    bool offMainThread = false;
    bool ended = false;
};

// ---- the download queue ----

TEST_F(UpdateRun, AnEmptyQueueEndsAtOnceOnTheThreadOfTheStep) {
    NWeb1 queue;
    std::atomic<int> ends{0};
    std::atomic<bool> onCaller{false};
    queue.F_End = [&](NWeb1*) {
        onCaller = std::this_thread::get_id() == mainThread;
        ++ends;
    };
    queue.Start(false);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(onCaller);
    queue.Start(true);
    ASSERT_TRUE(PumpUntil([&] { return ends == 2; }));
    EXPECT_FALSE(onCaller) << "on the start thread";
}

TEST_F(UpdateRun, QueueFetchesFilesOneAfterAnotherWithCounters) {
    const std::vector<File> files = {{"a", "one.bin", std::string(10000, '1')},
                                     {"a", "two.bin", std::string(300000, '2')},
                                     {"a", "three.bin", "33333"}};
    Publish("v", files);
    auto queue = std::make_shared<NWeb1>();
    const Strings targets = {Persistent("q/one.bin"), Persistent("q/two.bin"), Persistent("q/new/folder/three.bin")};
    TestSupport::WriteFile(targets[0], "an older, longer file that must go");
    for (size_t i = 0; i < files.size(); ++i)
        queue->Add(Nginx().Url("v/" + files[i].path), targets[i], static_cast<std::int32_t>(files[i].body.size()));
    EXPECT_EQ(queue->_nT, 3);
    EXPECT_EQ(queue->_sizeT, 310005);

    Record record;
    std::atomic<bool> sizeDuringSecond{true}, ended{false};
    queue->F_Progress = [&](NWeb1* q) {
        // During the second file: the first file's total plus what has come of the second.
        if (q->_n == 1 && q->GetSize() != 10000 + q->_sizeC) sizeDuringSecond = false;
    };
    // clang-format off
    queue->F_EndOne = [&](NWeb1* q) { record.Add("one " + std::to_string(q->_n) + " " + std::to_string(q->GetSize())); };
    // clang-format on
    queue->F_End = [&](NWeb1* q) {
        record.Add("end " + std::to_string(q->_n));
        ended = true;
    };
    queue->Start(true);
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
    EXPECT_EQ(record.Events(), (Strings{"one 1 10000", "one 2 310000", "one 3 310005", "end 3"}));
    EXPECT_FALSE(record.offMain);
    EXPECT_TRUE(sizeDuringSecond);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(TestSupport::ReadFile(targets[i]), files[i].body);
    EXPECT_EQ(Requests(3), (Strings{"/v/one.bin", "/v/two.bin", "/v/three.bin"}));
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Info, "下载完成：" + Nginx().Url("v/two.bin")));
    queue->Dispose();
}

// The queue makes each folder once; one that goes away between two of its files is made
// again, and the file still arrives.
TEST_F(UpdateRun, AFolderRemovedBetweenTwoFilesIsMadeAgain) {
    const std::vector<File> files = {{"a", "one.bin", "first"}, {"a", "two.bin", "second"}};
    Publish("v", files);
    auto queue = std::make_shared<NWeb1>();
    const std::string folder = Persistent("gone/folder");
    for (const auto& f : files)
        queue->Add(Nginx().Url("v/" + f.path), folder + "/" + f.path, static_cast<std::int32_t>(f.body.size()),
                   QX::ZEncrypt::MD5(f.body));
    std::atomic<bool> ended{false};
    queue->F_EndOne = [&](NWeb1* q) {
        if (q->_n == 1) fs::remove_all(Persistent("gone"));
    };
    queue->F_End = [&](NWeb1*) { ended = true; };
    queue->Start(true);
    ASSERT_TRUE(PumpUntil([&] { return ended.load(); })) << "the queue stopped on the missing folder";
    EXPECT_FALSE(fs::exists(folder + "/one.bin"));
    EXPECT_EQ(TestSupport::ReadFile(folder + "/two.bin"), "second");
    EXPECT_LE(log->Count(Engine::LogLevel::Error), 1u) << "at most the one attempt that found no folder";
    queue->Dispose();
}

TEST_F(UpdateRun, AFailingFileIsRetriedUntilTheQueueIsDisposed) {
    TestSupport::FaultServer server;  // answers 404 for everything
    const std::string url = server.Url("/missing.bin");
    TestSupport::WriteFile(Persistent("m/missing.bin"), "old");
    auto queue = std::make_shared<NWeb1>();
    queue->Add(url, Persistent("m/missing.bin"), 5);
    Record errors;
    queue->F_Error = [&](NWeb1*, const std::string& msg) { errors.Add(msg); };
    queue->F_End = [&](NWeb1*) { errors.Add("end"); };
    queue->Start(true);
    ASSERT_TRUE(PumpUntil([&] { return errors.Count() >= 2; }));
    EXPECT_FALSE(fs::exists(Persistent("m/missing.bin"))) << "the old file is deleted before the download";
    queue->Dispose();  // in a retry wait or an attempt: both end at once
    const size_t reported = errors.Count();
    const int requested = server.Requests("/missing.bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // longer than a retry wait
    EXPECT_EQ(errors.Count(), reported) << "nothing after Dispose";
    EXPECT_EQ(server.Requests("/missing.bin"), requested);
    EXPECT_EQ(Count(errors.Events(), "HTTP status 404"), reported);
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), reported) << "one error line per attempt";
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "下载失败：" + url + " \r\nHTTP status 404 (Not Found)"));
}

TEST_F(UpdateRun, AnItemTriesAsOftenAsItsTryCountAllows) {
    TestSupport::FaultServer server;
    auto item = std::make_shared<NWebItem>();
    item->_tryCount = 2;
    Record errors;
    item->F_Error = [&](NWebItem*, const std::string& msg) { errors.Add(msg); };
    item->F_End = [&](NWebItem*) { errors.Add("end"); };
    item->Start(server.Url("/nope"), Persistent("nope"));
    ASSERT_TRUE(PumpUntil([&] { return errors.Count() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a fourth would have started by now
    EXPECT_EQ(errors.Count(), 3u);
    EXPECT_EQ(server.Requests("/nope"), 3);
    item->Dispose();
}

TEST_F(UpdateRun, DisposeCancelsAStalledDownload) {
    TestSupport::FaultServer server;
    server.StallHeaders("/stall");
    auto queue = std::make_shared<NWeb1>();
    queue->Add(server.Url("/stall"), Persistent("stall"), 1);
    Record events;
    queue->F_Error = [&](NWeb1*, const std::string& msg) { events.Add(msg); };
    queue->F_End = [&](NWeb1*) { events.Add("end"); };
    queue->Start(false);
    server.WaitForRequests("/stall", 1);
    queue->Dispose();  // returns although the server never answers
    EXPECT_EQ(events.Count(), 0u) << "the cancelled download reports nothing";
    EXPECT_FALSE(fs::exists(Persistent("stall")));
    server.ReleaseStalls();
}

// Whatever keeps a step from starting its download (here a URL the client refuses) is a failed
// attempt like a network error: logged, reported, retried after 800 ms, and the queue lives on
// until it is disposed, whether the step runs on the start thread or after a completion.
TEST_F(UpdateRun, AQueueStepThatThrowsIsAFailedAttemptAndTheQueueGoesOn) {
    Publish("v", {{"a", "good.bin", "good"}});
    for (bool afterAnotherFile : {false, true}) {
        log->Clear();
        auto queue = std::make_shared<NWeb1>();
        const std::string bad = "ftp://127.0.0.1/refused.bin";
        if (afterAnotherFile) queue->Add(Nginx().Url("v/good.bin"), Persistent("t/good.bin"), 4);
        queue->Add(bad, Persistent("t/refused.bin"), 1);
        Record events;
        queue->F_Error = [&](NWeb1*, const std::string& msg) { events.Add("error " + msg); };
        queue->F_EndOne = [&](NWeb1*) { events.Add("one"); };
        queue->F_End = [&](NWeb1*) { events.Add("end"); };
        queue->Start(true);
        ASSERT_TRUE(PumpUntil([&] { return Count(events.Events(), "error ") >= 2; })) << afterAnotherFile;
        queue->Dispose();
        const Strings seen = events.Events();
        EXPECT_EQ(Count(seen, "one"), afterAnotherFile ? 1u : 0u);
        EXPECT_EQ(Count(seen, "end"), 0u);
        EXPECT_EQ(Count(seen, "error not an http(s) URL: " + bad), Count(seen, "error ")) << seen.back();
        EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "下载失败：" + bad + " \r\n"));
        EXPECT_FALSE(log->AnyContaining(Engine::LogLevel::Error, "a step of the download queue failed"));
    }
}

// ---- the normal update ----

TEST_F(UpdateRun, NormalUpdateEndToEnd) {
    // Twenty files to fetch over two parts, two unchanged ones, and a row that tries to leave.
    std::vector<File> fetched;
    for (int i = 0; i < 20; ++i)
        fetched.push_back(
            {i % 2 ? "b" : "a", "ab/f" + std::to_string(100 + i) + ".ab", "body of " + std::to_string(i)});
    const File same1{"a", "Language/chs/txt.bytes", "same text"}, same2{"b", "ab/kept.ab", "kept"};
    fetched[3].path = "ab/changed.ab";
    std::vector<File> remote = fetched;
    remote.push_back(same1);
    remote.push_back(same2);
    const std::string list = Publish("1.0.5", remote) + "a|../evil.txt|" + std::string(32, '0') + "|1\r\n";
    TestSupport::WriteFile(serverRoot / "evil.txt", "x");
    UpdateTest::WriteList(Streaming("verData.bytes"), List({same1, {"a", "ab/changed.ab", "shipped"}}));
    UpdateTest::WriteList(Persistent("verDataNew.bytes"), List({{"a", "ab/changed.ab", "installed"}, same2}));
    TestSupport::WriteFile(Persistent("ab/changed.ab"), "installed");  // replaced in its folder
    TestSupport::WriteFile(Persistent("verPart.txt"), "a:True\r\nb:True");

    Prepare(Nginx().Url(), "1.0.5", list);
    NUpdate::SetAndSaveUpdatePartInfo("a:abc\r\nb");  // the server's part list: both pending
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:False\r\nb:False");
    ASSERT_EQ(NUpdate::_data->_data.size(), 20u);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "a|../evil.txt|"));
    StartNormal({"a", "b"});
    EXPECT_TRUE(NUpdate::_updateNormal->NeedLoad());
    EXPECT_EQ(NUpdate::_updateNormal->_nT, 20);
    ASSERT_TRUE(PumpUntil([&] { return ended; }));

    EXPECT_EQ(messages, (Strings{"sys@8 ", "sys@8 0/20", "sys@8 8/20", "sys@8 16/20", "sys@8 ", "end"}));
    EXPECT_FALSE(offMainThread) << "every callback on the main thread, inside NThread::Update";
    EXPECT_EQ(NUpdate::_updateNormal->_n(), 20);
    std::int32_t bytes = 0;
    for (const auto& f : fetched) {
        EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body) << f.path;
        bytes += static_cast<std::int32_t>(f.body.size());
    }
    EXPECT_EQ(NUpdate::_updateNormal->GetSize(), bytes);
    EXPECT_EQ(NUpdate::_updateNormal->_sizeT, bytes);
    EXPECT_FALSE(fs::exists(Persistent(same1.path))) << "unchanged files are not fetched";
    EXPECT_FALSE(fs::exists(Persistent("../evil.txt")));
    EXPECT_FALSE(fs::exists(Persistent("download0"))) << "the download folder is gone";

    // The installed rows first, in their order (the changed one with its new key), then the new
    // ones in path order.
    std::vector<File> expected = {fetched[3], same2};
    for (const auto& f : fetched)
        if (f.path != "ab/changed.ab") expected.push_back(f);
    EXPECT_EQ(UpdateTest::ReadList(Persistent("verDataNew.bytes")), List(expected));
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:True\r\nb:True");
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verID.txt")), "1.0.5");
    EXPECT_TRUE(NUpdate::IsUpdateEnd({}));

    Strings uris = Requests(20);
    EXPECT_EQ(uris.size(), 20u);
    for (size_t i = 0; i < fetched.size(); ++i) EXPECT_EQ(uris[i], "/1.0.5/" + fetched[i].part + "/" + fetched[i].path);
}

TEST_F(UpdateRun, AnInterruptedUpdateRunAgainFetchesOnlyWhatIsMissing) {
    std::vector<File> files;
    for (int i = 0; i < 6; ++i)
        files.push_back({"a", "d/f" + std::to_string(i) + ".bin", std::string(1000 + i, 'a' + i)});
    const std::string list = Publish("2.0.1", files);

    // First run: the fourth file never comes; the update is abandoned there.
    {
        TestSupport::FaultServer server;
        for (int i = 0; i < 6; ++i) server.Serve("/2.0.1/a/" + files[i].path, files[i].body);
        server.StallHeaders("/2.0.1/a/" + files[3].path);
        Prepare(server.Url("/"), "2.0.1", list);
        StartNormal({"a"});
        server.WaitForRequests("/2.0.1/a/" + files[3].path, 1);
        NUpdate::Dispose();
        server.ReleaseStalls();
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TestSupport::ReadFile(Download(files[i].path)), files[i].body);
    EXPECT_FALSE(fs::exists(Download(files[3].path))) << "a cancelled download leaves no partial file";
    EXPECT_FALSE(fs::exists(Persistent(files[0].path))) << "nothing installed";
    TestSupport::WriteFile(Download(files[4].path), "cut");  // a copy that is not complete counts as missing
    PumpUntil([] { return true; });
    EXPECT_FALSE(Has("end"));

    // Second run.
    messages.clear();
    Prepare(Nginx().Url(), "2.0.1", list);
    StartNormal({"a"});
    EXPECT_EQ(NUpdate::_updateNormal->_nT, 3);
    EXPECT_EQ(NUpdate::_updateNormal->_sizeT, 1003 + 1004 + 1005);
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(Requests(3), (Strings{"/2.0.1/a/d/f3.bin", "/2.0.1/a/d/f4.bin", "/2.0.1/a/d/f5.bin"}));
    for (const auto& f : files) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body);
    EXPECT_TRUE(Has("sys@8 0/6")) << "all six installed from the download folder";
    EXPECT_EQ(UpdateTest::ReadList(Persistent("verDataNew.bytes")), List(files));
}

TEST_F(UpdateRun, AnInstallFailureIsReportedAndANewRunInstallsWithoutDownloading) {
    const std::vector<File> files = {{"a", "ab/x.ab", "xx"}, {"a", "top.txt", "t"}};
    const std::string list = Publish("3.0.0", files);
    TestSupport::WriteFile(Persistent("ab"), "a file where the folder goes");
    Prepare(Nginx().Url(), "3.0.0", list);
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return Count(messages, "sys@err ") == 1; }));
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "NUpdate: the install step failed: "));
    EXPECT_FALSE(Has("end"));
    EXPECT_TRUE(fs::exists(Download("ab/x.ab"))) << "the download folder stays";
    EXPECT_FALSE(fs::exists(Persistent("verDataNew.bytes")));
    EXPECT_FALSE(fs::exists(Persistent("verID.txt")));

    fs::remove(Persistent("ab"));
    messages.clear();
    Prepare(Nginx().Url(), "3.0.0", list);
    StartNormal({"a"});
    EXPECT_EQ(NUpdate::_updateNormal->_nT, 0);
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(Requests(2).size(), 2u) << "no request of the second run";
    for (const auto& f : files) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body);
    EXPECT_EQ(Nginx().AccessLog().size(), 2u);
}

// When the folder of a download cannot be made, the error line says so and why, rather than
// what the client's opening of the file then finds ("No such file or directory"); the attempt
// is retried and the update ends once the folder can be made.
TEST_F(UpdateRun, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    for (const std::string strategy : {"normal", "inplay"}) {
        const std::string ver = strategy == "normal" ? "3.6.0" : "3.6.1";
        const std::vector<File> files = {{"a", "ab/x.ab", strategy}};
        fs::remove_all(Persistent("download0"));
        fs::create_directories(Persistent(""));
        fs::create_symlink(root.path() / "nowhere" / "at-all",
                           Persistent("download0"));  // stands where the folder goes
        Prepare(Nginx().Url(), ver, Publish(ver, files));
        Strings lines;
        std::mutex mutex;
        ScopedErrorHook hook([&](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
            if (lines.size() == 1) fs::remove(Persistent("download0"));
        });
        ASSERT_TRUE(RunToEnd(strategy, {"a"})) << strategy;
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u) << strategy;
        EXPECT_NE(lines[0].find("cannot create folder '" + Persistent("download0/ab") + "': "), std::string::npos)
            << strategy << ": " << lines[0];
        EXPECT_EQ(lines[0].find("No such file or directory"), std::string::npos) << strategy << ": " << lines[0];
        EXPECT_EQ(TestSupport::ReadFile(Persistent("ab/x.ab")), strategy);
    }
}

// File names with characters that mean something in a URL (a space, "#", "?", "%") or that lie
// beyond ASCII are fetched from the server under their own names, by the normal and by the
// in-play update, and installed under them.
TEST_F(UpdateRun, FileNamesThatMeanSomethingInAUrlAreFetchedUnderTheirOwnNames) {
    const Strings names = {"n/a b.txt", "n/h#1.txt", "n/q?1.txt", "n/p%41.txt", "n/\xC3\xBC %20.txt"};
    for (const std::string strategy : {"normal", "inplay"}) {
        const std::string ver = strategy == "normal" ? "9.0.1" : "9.0.2";
        std::vector<File> files;
        for (const auto& name : names) files.push_back({"a b", name, strategy + " " + name});
        Prepare(Nginx().Url(), ver, Publish(ver, files));
        ASSERT_EQ(NUpdate::_data->_data.size(), names.size());
        ASSERT_TRUE(RunToEnd(strategy, {"a b"})) << strategy;
        // clang-format off
        for (const auto& f : files) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body) << strategy << " " << f.path;
        // clang-format on
        EXPECT_EQ(Count(log->Texts(Engine::LogLevel::Error), "下载失败："), 0u) << strategy;
    }
}

// A download the file system refuses is a failed attempt like a network error: logged, retried
// after 800 ms, and the queue goes on once the obstacle is gone.
struct Obstacle {
    const char* name;
    const char* path;  // below the download folder
    bool folder;       // a folder (with a file in it) there, else a file
};

void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.name; }

class DownloadObstacles : public UpdateRun, public ::testing::WithParamInterface<Obstacle> {};

TEST_P(DownloadObstacles, FailTheAttemptAndAreRetriedUntilGone) {
    const Obstacle& obstacle = GetParam();
    const std::vector<File> files = {{"a", "ab/x.ab", "xx"}, {"a", "top.txt", "t"}};
    Prepare(Nginx().Url(), "3.1.0", Publish("3.1.0", files));
    const std::string in = Download(obstacle.path);
    if (obstacle.folder)
        TestSupport::WriteFile(in + "/inner.txt", "a folder where the file goes");
    else
        TestSupport::WriteFile(in, "a file where the folder goes");
    std::atomic<int> failures{0};
    ScopedErrorHook hook([&](const std::string& line) {
        if (line.find("下载失败：") != std::string::npos && ++failures == 1) fs::remove_all(in);
    });
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return ended; })) << "the queue stopped on the obstacle";
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 1u) << "one line per failed attempt";
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "下载失败：" + Nginx().Url("3.1.0/a/ab/x.ab") + " \r\n"));
    for (const auto& f : files) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, DownloadObstacles,
                         ::testing::Values(Obstacle{"fileWhereTheFolderGoes", "ab", false},
                                           Obstacle{"folderWhereTheFileGoes", "ab/x.ab", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An end step that stops at any of its writes is finished by the next run, as the game runs it:
// the files already moved are found in place, and nothing is fetched again.
class CutEndSteps : public UpdateRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(CutEndSteps, AreFinishedByTheNextRun) {
    const std::string blocked = GetParam();  // a folder where the end step writes this file
    const std::vector<File> files = {{"a", "ab/x.ab", "xx"}, {"a", "d/y.txt", "yy"}};
    const std::string list = Publish("3.2.0", files);
    TestSupport::WriteFile(Persistent("verPart.txt"), "a:False");
    TestSupport::WriteFile(Persistent(blocked + "/in-the-way"), "");
    Prepare(Nginx().Url(), "3.2.0", list);
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return Count(messages, "sys@err ") == 1; }));
    EXPECT_FALSE(ended);
    fs::remove_all(Persistent(blocked));

    // The next run.
    messages.clear();
    Prepare(Nginx().Url(), "3.2.0", list);
    NUpdate::Init_UpdateNormal({"a"});
    ASSERT_TRUE(NUpdate::_updateNormal->NeedLoad()) << "the cut step is still to do";
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(NUpdate::_updateNormal->_nT, 0) << "nothing fetched again";
    for (const auto& f : files) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body);
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verID.txt")), "3.2.0");
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:True");
    EXPECT_EQ(UpdateTest::ReadList(Persistent("verDataNew.bytes")), List(files));
    EXPECT_FALSE(fs::exists(Persistent("download0")));
    EXPECT_EQ(Nginx().AccessLog().size(), files.size());
}

INSTANTIATE_TEST_SUITE_P(Writes, CutEndSteps, ::testing::Values("verID.txt", "verDataNew.bytes"), [](const auto& info) {
    return std::string(info.param) == "verID.txt" ? "versionMark" : "installedList";
});

// The in-play update's end step cut short: the next in-play run records the files it finds
// in place without fetching them, and writes what the cut step did not.
TEST_F(UpdateRun, AnInPlayEndStepCutShortIsFinishedWithoutFetchingAgain) {
    const std::vector<File> files = {{"a", "p/x.bin", "xx"}, {"a", "p/y.bin", "yy"}};
    const std::string list = Publish("3.5.0", files);
    TestSupport::WriteFile(Persistent("verID.txt/in-the-way"), "");
    Prepare(Nginx().Url(), "3.5.0", list);
    NUpdateInPlay::UpdateParts = {"a"};
    NUpdateInPlay::Start();
    ASSERT_TRUE(PumpUntil([] { return !NUpdateInPlay::IsRunning(); }));
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "NUpdate: the install step failed: "));
    EXPECT_FALSE(fs::exists(Persistent("verDataNew.bytes"))) << "the installed list comes last";
    fs::remove_all(Persistent("verID.txt"));
    NUpdateInPlay::Dispose();

    Prepare(Nginx().Url(), "3.5.0", list);
    ASSERT_EQ(NUpdate::_data->_data.size(), files.size()) << "still to do";
    NUpdateInPlay::Start();
    ASSERT_TRUE(PumpUntil([&] { return log->Contains(Engine::LogLevel::Info, "====》动态更新完成。"); }));
    for (const auto& f : files) {
        NL_Info e;
        e._path = f.path;
        EXPECT_TRUE(NUpdateInPlay::IsLoaded(e)) << f.path;
    }
    EXPECT_EQ(Nginx().AccessLog().size(), files.size()) << "nothing fetched again";
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verID.txt")), "3.5.0");
    EXPECT_EQ(UpdateTest::ReadList(Persistent("verDataNew.bytes")), List(files));
    EXPECT_FALSE(fs::exists(Persistent("download0")));
}

TEST_F(UpdateRun, ADownloadFolderLeftAfterTheLastWriteGoesOnTheNextRun) {
    const std::vector<File> files = {{"a", "ab/x.ab", "xx"}};
    const std::string list = Publish("3.3.0", files);
    Prepare(Nginx().Url(), "3.3.0", list);
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    // A run killed between writing the installed list and deleting the folder.
    TestSupport::WriteFile(Download("ab/torn.ab"), "to");
    Prepare(Nginx().Url(), "3.3.0", list);
    NUpdate::Init_UpdateNormal({"a"});
    EXPECT_FALSE(NUpdate::_updateNormal->NeedLoad());
    EXPECT_FALSE(fs::exists(Persistent("download0")));
}

// What a killed run left in the download folder is never installed: only this update's rows,
// each checked, reach the persistent folder.
TEST_F(UpdateRun, OnlyThisUpdatesCheckedFilesAreInstalled) {
    const File shipped{"a", "cfg/kept.txt", "the good shipped copy"}, fresh{"a", "cfg/new.txt", "new"},
        alone{"a", "whole/alone.txt", "moved with its new folder"}, nested{"a", "fresh/f.txt", "beside a torn folder"};
    UpdateTest::WriteList(Streaming("verData.bytes"), List({shipped}));
    TestSupport::WriteFile(Streaming(shipped.path), shipped.body);
    const std::string list = Publish("3.4.0", {shipped, fresh, alone, nested});
    // Torn files of an earlier, killed update to another version: beside a row's file, in a
    // folder of their own, and in a folder below a new folder of this update.
    TestSupport::WriteFile(Download(shipped.path), "the go");
    TestSupport::WriteFile(Download("ab/elsewhere.ab"), "tor");
    TestSupport::WriteFile(Download("fresh/deeper/torn.bin"), "t");
    Prepare(Nginx().Url(), "3.4.0", list);
    ASSERT_EQ(NUpdate::_data->_data.size(), 3u) << "the shipped row is not fetched";
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(TestSupport::ReadFile(Persistent(fresh.path)), fresh.body);
    EXPECT_EQ(TestSupport::ReadFile(Persistent(alone.path)), alone.body);
    EXPECT_EQ(TestSupport::ReadFile(Persistent(nested.path)), nested.body);
    EXPECT_FALSE(fs::exists(Persistent(shipped.path))) << "a torn copy would shadow the shipped one";
    EXPECT_FALSE(fs::exists(Persistent("ab/elsewhere.ab")));
    EXPECT_FALSE(fs::exists(Persistent("fresh/deeper")));
    EXPECT_FALSE(fs::exists(Persistent("download0")));
    EXPECT_TRUE(Has("sys@8 0/3"));
}

// A body longer than its row is cut at once, whether its length is announced or not, and the
// attempt is retried like any other.
struct LongBody {
    const char* name;
    bool chunked;
    bool inPlay;
};

void PrintTo(const LongBody& b, std::ostream* os) { *os << b.name; }

class LongBodies : public UpdateRun, public ::testing::WithParamInterface<LongBody> {};

TEST_P(LongBodies, AreCutAtTheRowsSize) {
    const LongBody& c = GetParam();
    const File file{"a", "ab/f.ab", "ok"};
    TestSupport::FaultServer server;
    const std::string path = c.inPlay ? "/9.1.0/" + file.path : "/9.1.0/a/" + file.path;
    const std::string huge(32 << 20, 'h');
    if (c.chunked)
        server.ServeChunked(path, huge);
    else
        server.Serve(path, huge);
    std::atomic<int> failures{0};
    ScopedErrorHook hook([&](const std::string& line) {
        if (line.find("下载失败：") != std::string::npos && ++failures == 1) server.Serve(path, file.body);
    });
    Prepare(server.Url("/"), "9.1.0", List({file}));
    if (c.inPlay) {
        NUpdateInPlay::UpdateParts = {"a"};
        NUpdateInPlay::Start();
        ASSERT_TRUE(PumpUntil([&] { return log->Contains(Engine::LogLevel::Info, "====》动态更新完成。"); }));
    } else {
        StartNormal({"a"});
        ASSERT_TRUE(PumpUntil([&] { return ended; }));
    }
    EXPECT_EQ(TestSupport::ReadFile(Persistent(file.path)), file.body);
    const Strings lines = log->Texts(Engine::LogLevel::Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("body longer than 2 bytes"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Bodies, LongBodies,
                         ::testing::Values(LongBody{"announcedNormal", false, false},
                                           LongBody{"chunkedNormal", true, false},
                                           LongBody{"announcedInPlay", false, true},
                                           LongBody{"chunkedInPlay", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each fault is retried until the file arrives right, with one error line per failed attempt,
// and nothing wrong is ever installed.
struct Fault {
    const char* name;
    std::string body;
    int failures;
    const char* message;  // in every error line
    std::function<void(TestSupport::FaultServer&, const std::string& path, const std::string& body)> arrange;
    bool shortTimeouts = false;
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

class UpdateFaults : public UpdateRun, public ::testing::WithParamInterface<Fault> {};

TEST_P(UpdateFaults, RetriedUntilRight) {
    const Fault& fault = GetParam();
    if (fault.shortTimeouts) {
        NWebClient::DefaultTimeout = 300;
        NWebClient::DefaultReadWriteTimeout = 300;
    }
    const File file{"a", "ab/f.ab", fault.body};
    const File good{"a", "ab/good.ab", "good"};
    TestSupport::FaultServer server;
    const std::string path = "/9.0.0/a/" + file.path;
    server.Serve("/9.0.0/a/" + good.path, good.body);
    fault.arrange(server, path, file.body);
    std::atomic<int> errors{0};
    std::atomic<bool> installedEarly{false};
    ScopedErrorHook hook([&](const std::string& line) {
        if (line.find("下载失败：") == std::string::npos) return;
        if (fs::exists(Persistent(file.path))) installedEarly = true;
        if (++errors == fault.failures) server.Serve(path, file.body);  // right from the next attempt on
    });

    Prepare(server.Url("/"), "9.0.0", List({file, good}));
    StartNormal({"a"});
    ASSERT_TRUE(PumpUntil([&] { return ended; })) << fault.name;
    EXPECT_EQ(TestSupport::ReadFile(Persistent(file.path)), file.body);
    EXPECT_EQ(TestSupport::ReadFile(Persistent(good.path)), good.body);
    EXPECT_FALSE(installedEarly);
    const Strings lines = log->Texts(Engine::LogLevel::Error);
    EXPECT_EQ(static_cast<int>(lines.size()), fault.failures) << "one error line per attempt";
    EXPECT_EQ(Count(lines, "下载失败：" + server.Url(path) + " \r\n"), lines.size());
    EXPECT_EQ(Count(lines, fault.message), lines.size()) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(server.Requests(path), fault.failures + 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "sys@8 "), 2) << "one install";
    server.ReleaseStalls();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateFaults,
    ::testing::Values(Fault{"http500", "right", 2, "HTTP status 500",
                            [](auto& s, const std::string& p, const std::string& b) { s.FailFirst(p, 2, 500, b); }},
                      // "failure" is what the server sends for the first attempts: as long as the file, other bytes.
                      Fault{"wrongBytes", "correct", 2, "MD5",
                            [](auto& s, const std::string& p, const std::string& b) { s.FailFirst(p, 2, 200, b); }},
                      Fault{"wrongSize", "longer than that", 1, "bytes where 16 were expected",
                            [](auto& s, const std::string& p, const std::string& b) { s.FailFirst(p, 1, 200, b); }},
                      Fault{"bodyCutShort", std::string(5000, 'c'), 1, "body cut short",
                            [](auto& s, const std::string& p, const std::string& b) { s.CutBody(p, b, 100); }},
                      Fault{"stalledResponse", "late", 1, "response time-out",
                            [](auto& s, const std::string& p, const std::string&) { s.StallHeaders(p); }, true},
                      Fault{"stalledBody", std::string(5000, 's'), 1, "read/write time-out",
                            [](auto& s, const std::string& p, const std::string& b) { s.StallBody(p, b, 10); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that reached the persistent folder without reaching the installed list (put there by
// the before-play update, by an install step that failed half way, or by an in-play update
// disposed after its first file) never let a later update end over them: when the target
// wants the shipped copy again, each such file is fetched again and recorded.
enum class Unrecorded { BeforePlay, FailedInstall, DisposedInPlay };

void PrintTo(Unrecorded way, std::ostream* os) {
    *os << (way == Unrecorded::BeforePlay      ? "BeforePlay"
            : way == Unrecorded::FailedInstall ? "FailedInstall"
                                               : "DisposedInPlay");
}

class UnrecordedFiles : public UpdateRun, public ::testing::WithParamInterface<Unrecorded> {
protected:
    // Serves the files of a version in both layouts.
    void Serve(const std::string& ver, const std::vector<File>& files) {
        for (const auto& f : files) {
            server.Serve("/" + ver + "/" + f.part + "/" + f.path, f.body);
            server.Serve("/" + ver + "/" + f.path, f.body);
        }
    }

    TestSupport::FaultServer server;
};

TEST_P(UnrecordedFiles, AreFetchedAgainWhenTheTargetWantsTheShippedCopy) {
    const std::vector<File> shipped = {
        {"a", "ab/ui/panlogin_bg.ab", "bg 1.0.0"}, {"a", "d/f1.bin", "f1 1.0.0"}, {"a", "blocked/f2.bin", "f2 1.0.0"}};
    std::vector<File> newer = shipped;
    for (auto& f : newer) f.body = f.path + " 1.0.1, longer";
    UpdateTest::WriteList(Streaming("verData.bytes"), List(shipped));
    for (const auto& f : shipped) TestSupport::WriteFile(Streaming(f.path), f.body);
    Serve("1.0.1", newer);
    Serve("1.0.2", shipped);

    switch (GetParam()) {
        case Unrecorded::BeforePlay: {
            Prepare(server.Url("/"), "1.0.1", List(newer));
            auto before = std::make_shared<NUpdateInPlayBefore>();
            NUpdate::_updateInPlayBefore = before;
            NUpdate::_onEnd = [this] { ended = true; };
            before->Init();
            before->Start();
            ASSERT_TRUE(PumpUntil([&] { return ended; }));
            break;
        }
        case Unrecorded::FailedInstall:
            TestSupport::WriteFile(Persistent("blocked"), "a file where the folder goes");
            Prepare(server.Url("/"), "1.0.1", List(newer));
            StartNormal({"a"});
            ASSERT_TRUE(PumpUntil([&] { return Count(messages, "sys@err ") == 1; }));
            fs::remove(Persistent("blocked"));
            break;
        case Unrecorded::DisposedInPlay:
            server.StallHeaders("/1.0.1/" + newer[2].path);
            Prepare(server.Url("/"), "1.0.1", List(newer));
            NUpdate::VerParts.emplace();
            NUpdateInPlay::Start();
            server.WaitForRequests("/1.0.1/" + newer[2].path, 1);
            NUpdate::Dispose();
            server.ReleaseStalls();
            break;
    }
    size_t stale = 0;
    for (const auto& f : newer)
        stale += fs::exists(Persistent(f.path)) && TestSupport::ReadFile(Persistent(f.path)) == f.body;
    ASSERT_GT(stale, 0u) << "the first run left a file of 1.0.1 in place";

    // The update to 1.0.2, whose files are the shipped ones again.
    messages.clear();
    ended = false;
    Prepare(server.Url("/"), "1.0.2", List(shipped));
    NUpdate::Init_UpdateNormal({"a"});
    if (NUpdate::_updateNormal->NeedLoad()) {
        StartNormal({"a"});
        ASSERT_TRUE(PumpUntil([&] { return ended || Count(messages, "sys@err ") > 0; }));
        ASSERT_TRUE(ended) << messages.back();
    }
    for (const auto& f : shipped) {
        const bool persistent = fs::exists(Persistent(f.path));
        EXPECT_EQ(persistent ? TestSupport::ReadFile(Persistent(f.path)) : TestSupport::ReadFile(Streaming(f.path)),
                  f.body)
            << "what every load of " << f.path << " reads";
    }

    // And the run after it has nothing left to do.
    Prepare(server.Url("/"), "1.0.2", List(shipped));
    EXPECT_TRUE(NUpdate::_data->_data.empty()) << NUpdate::_data->_data.front().Path;
}

INSTANTIATE_TEST_SUITE_P(Ways, UnrecordedFiles,
                         ::testing::Values(Unrecorded::BeforePlay, Unrecorded::FailedInstall,
                                           Unrecorded::DisposedInPlay),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// ---- the play-time updates ----

namespace {

// clang-format off
const std::vector<File> Essential = {{"a", "ab/sc/navmesh.ab", "nav"},         {"a", "ab/ab_data.ab", "data"},
                                     {"b", "Language/chs/txt.bytes", "txt"},   {"b", "Language/chs/xml.bytes", "xml"},
                                     {"a", "ab/ui/panlogin_bg.ab", "bg"},      {"a", "ab/ui/panlogin_account.ab", "acc"}};
// clang-format on

}  // namespace

TEST_F(UpdateRun, BeforePlayFetchesTheSixFilesThenInPlayTheRest) {
    const std::vector<File> others = {{"a", "ab/other1.ab", "o1"}, {"b", "ab/other2.ab", "o2"}};
    std::vector<File> all = others;
    all.insert(all.begin() + 1, Essential.begin(), Essential.end());
    Prepare(Nginx().Url(), "4.1.0", Publish("4.1.0", all));

    auto before = std::make_shared<NUpdateInPlayBefore>();
    NUpdate::_updateInPlayBefore = before;
    NUpdate::_onMsg = [this](const std::string& e, const std::string& arg) { Main(e + " " + arg); };
    NUpdate::_onEnd = [this] {
        Main("end");
        ended = true;
    };
    before->Init();
    ASSERT_TRUE(before->NeedLoad());
    EXPECT_EQ(before->_nT, 6);
    before->Start();
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(messages,
              (Strings{"sys@8 ", "sys@8 0/6", "sys@8 1/6", "sys@8 2/6", "sys@8 3/6", "sys@8 4/6", "sys@8 5/6", "end"}));
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(before->_n, 6);
    EXPECT_EQ(before->_size, 3 + 4 + 3 + 3 + 2 + 3);
    EXPECT_EQ(before->GetSize(), before->_size);
    Strings uris = Requests(6);
    for (size_t i = 0; i < Essential.size(); ++i) {
        EXPECT_EQ(uris[i], "/4.1.0/" + Essential[i].path) << "the play-time layout, in the essential order";
        EXPECT_EQ(TestSupport::ReadFile(Persistent(Essential[i].path)), Essential[i].body);
    }
    EXPECT_FALSE(fs::exists(Download(Essential[0].path))) << "moved into place, not copied";
    EXPECT_FALSE(fs::exists(Persistent("verDataNew.bytes")));
    EXPECT_FALSE(fs::exists(Persistent(others[0].path)));

    // The in-play update afterwards takes the six from the download folder.
    messages.clear();
    ended = false;
    NUpdateInPlay::UpdateParts = {"a", "b"};
    NUpdateInPlay::Start();
    ASSERT_TRUE(PumpUntil([&] { return log->Contains(Engine::LogLevel::Info, "====》动态更新完成。"); }));
    NUpdateInPlay::Dispose();
    VR::NThread::Update();
    EXPECT_TRUE(messages.empty()) << "no callback reaches the game";
    uris = Requests(8);
    EXPECT_EQ(uris.size(), 8u);
    EXPECT_EQ(Strings(uris.begin() + 6, uris.end()), (Strings{"/4.1.0/ab/other1.ab", "/4.1.0/ab/other2.ab"}));
    for (const auto& f : all) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body) << f.path;
    std::vector<File> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const File& a, const File& b) {
        // The list's path order, for these paths: without regard to case.
        std::string x = a.path, y = b.path;
        for (auto* s : {&x, &y})
            for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return x < y;
    });
    EXPECT_EQ(UpdateTest::ReadList(Persistent("verDataNew.bytes")), List(sorted));
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verID.txt")), "4.1.0");
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:True\r\nb:True");
    EXPECT_FALSE(fs::exists(Persistent("download0")));
}

TEST_F(UpdateRun, BeforePlayFailuresLogAndTipEachAttemptAndCountTheFileOnce) {
    TestSupport::FaultServer server;
    const File nav = Essential[0];
    server.FailFirst("/5.0.0/" + nav.path, 2, 500, nav.body);
    Prepare(server.Url("/"), "5.0.0", List({nav}));
    NUpdateInPlayBefore before;
    NUpdate::_onTip = [this](const std::string& e) { Main("tip " + e); };
    NUpdate::_onEnd = [this] { ended = true; };
    before.Init();
    before.Start();
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(messages, (Strings{"tip " + nav.path, "tip " + nav.path}));
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 2u);
    EXPECT_EQ(Count(log->Texts(Engine::LogLevel::Error),
                    "下载失败：" + server.Url("/5.0.0/" + nav.path) + " \r\nHTTP status 500"),
              2u);
    EXPECT_EQ(before._n, 1);
    EXPECT_EQ(before._size, 3);
    EXPECT_EQ(before._sizeC, 0);
    EXPECT_EQ(TestSupport::ReadFile(Persistent(nav.path)), nav.body);
}

// A request held back for a file of the update makes that file come next, and starts within a
// frame of its installation.
TEST_F(UpdateRun, InPlayServesWaitingRequestsFirstAndReleasesThemWithinAFrame) {
    TestSupport::FaultServer server;
    const std::vector<File> files = {{"a", "p/f1.bin", "one"},
                                     {"a", "p/f2.bin", "two"},
                                     {"a", "p/f3.bin", "three"},
                                     {"a", "p/asked.bin", "asked for"}};
    auto uri = [](const File& f) { return "/6.0.0/" + f.path; };
    // clang-format off
    server.StallHeaders(uri(files[0]));                                 // holds the thread on the first file
    server.FailFirst(uri(files[1]), 1 << 30, 500, files[1].body);       // never arrives until told
    server.Serve(uri(files[2]), files[2].body);
    // clang-format on
    server.Serve(uri(files[3]), files[3].body);
    TestSupport::WriteFile(Streaming(files[3].path), "the packaged copy");
    Prepare(server.Url("/"), "6.0.0", List(files));
    NUpdate::VerParts.emplace();
    NUpdateInPlay::UpdateParts = {"a"};
    NUpdateInPlay::Start();
    server.WaitForRequests(uri(files[0]), 1);

    NL_Info asked;
    asked._path = files[3].path;
    ASSERT_TRUE(NUpdateInPlay::IsLoading(asked));
    int calls = 0;
    auto record = NRes_LoadM::Prepare(asked._path, NResType::Bytes, NResPathType::None, [&](NL_Info*) { ++calls; });
    NRes_LoadM::I->_waitLoading.push_back(record);
    server.Serve(uri(files[0]), files[0].body);
    server.ReleaseStalls();  // the stalled attempt fails; the next one gets the file

    bool released = false;
    for (int frame = 0; frame < 100000 && !released; ++frame) {
        const bool arrivedBefore = NUpdateInPlay::IsLoaded(asked);
        Frames(1);
        released = NRes_LoadM::I->_waitLoading.empty();
        if (arrivedBefore) {
            ASSERT_TRUE(released) << "still held a frame after its file arrived";
        }
        if (released) {
            ASSERT_TRUE(NUpdateInPlay::IsLoaded(asked)) << "released before its file arrived";
        }
        if (!released) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(released);
    EXPECT_EQ(TestSupport::ReadFile(Persistent(files[3].path)), files[3].body);
    NL_Info second;
    second._path = files[1].path;
    EXPECT_FALSE(NUpdateInPlay::IsLoaded(second)) << "the asked-for file came before the rest of the list";
    EXPECT_TRUE(FramesUntil([&] { return calls == 1; }));

    server.Serve(uri(files[1]), files[1].body);
    ASSERT_TRUE(PumpUntil([&] { return log->Contains(Engine::LogLevel::Info, "====》动态更新完成。"); }));
    for (const auto& f : files) EXPECT_EQ(TestSupport::ReadFile(Persistent(f.path)), f.body);
    EXPECT_EQ(server.Requests(uri(files[3])), 1);
    EXPECT_EQ(TestSupport::ReadFile(Persistent("verPart.txt")), "a:True");
}

TEST_F(UpdateRun, InPlayNeverInstallsAWrongFile) {
    TestSupport::FaultServer server;
    const File file{"a", "w/f.bin", "correct"};  // as long as the server's "failure"
    server.FailFirst("/7.0.0/" + file.path, 2, 200, file.body);
    std::atomic<bool> installedEarly{false};
    ScopedErrorHook hook([&](const std::string&) {
        NL_Info e;
        e._path = file.path;
        if (fs::exists(Persistent(file.path)) || NUpdateInPlay::IsLoaded(e)) installedEarly = true;
    });
    Prepare(server.Url("/"), "7.0.0", List({file}));
    NUpdate::VerParts.emplace();
    NUpdateInPlay::Start();
    ASSERT_TRUE(PumpUntil([&] { return log->Contains(Engine::LogLevel::Info, "====》动态更新完成。"); }));
    EXPECT_FALSE(installedEarly);
    EXPECT_EQ(TestSupport::ReadFile(Persistent(file.path)), file.body);
    EXPECT_EQ(Count(log->Texts(Engine::LogLevel::Error), "MD5"), 2u);
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 2u);
}

TEST_F(UpdateRun, DisposeStopsBothPlayTimeUpdatesAtOnce) {
    TestSupport::FaultServer server;
    const File nav = Essential[0], other{"a", "s/other.bin", "o"};
    server.FailFirst("/8.0.0/" + nav.path, 1 << 30, 503, nav.body);  // retried every 500 ms
    server.StallHeaders("/8.0.0/" + other.path);
    Prepare(server.Url("/"), "8.0.0", List({other, nav}));

    auto before = std::make_shared<NUpdateInPlayBefore>();
    NUpdate::_updateInPlayBefore = before;
    before->Init();
    before->Start();
    server.WaitForRequests("/8.0.0/" + nav.path, 2);
    NUpdateInPlay::Start();  // stalls on its first file
    server.WaitForRequests("/8.0.0/" + other.path, 1);
    NUpdate::Dispose();  // one waits between attempts (or is in one), the other in a stalled download
    const int navRequests = server.Requests("/8.0.0/" + nav.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // two retry waits
    EXPECT_EQ(server.Requests("/8.0.0/" + nav.path), navRequests) << "no attempt after Dispose";
    EXPECT_EQ(server.Requests("/8.0.0/" + other.path), 1);
    EXPECT_FALSE(fs::exists(Persistent(other.path)));
    EXPECT_FALSE(fs::exists(Persistent(nav.path)));
    EXPECT_EQ(NUpdateInPlay::_dataLoaded.Count(), 0u);
    server.ReleaseStalls();
}
