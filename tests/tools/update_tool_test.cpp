#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FaultServer.h"
#include "NginxServer.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZList.h"
#include "zutil/ZlibCompress.h"

namespace fs = std::filesystem;

namespace {

// Starts the tool in the background; its output goes to files.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string tool = TARVEX_TOOL;
        argv.push_back(tool.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen(out.c_str(), "w", stdout);
        freopen((out + ".err").c_str(), "w", stderr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

size_t FilesBelow(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) ++n;
    return n;
}

}  // namespace

class UpdateTool : public ::testing::Test {
protected:
    // A content tree of two parts: version 1.0.0 shipped with the client, 1.0.1 on the server
    // with changed, new and unchanged files.
    void MakeContent(int extraFiles = 0) {
        auto w = [&](const std::string& rel, const std::string& text) { TestSupport::WriteFile(dir / rel, text); };
        w("v0/base/cfg/game.txt", "game");
        w("v0/base/cfg/units.txt", "units v0");
        w("v0/lang/Language/chs/txt.bytes", "chs v0");
        w("v1/base/cfg/game.txt", "game");
        w("v1/base/cfg/units.txt", "units v1, longer");
        w("v1/lang/Language/chs/txt.bytes", "chs v1");
        w("v1/lang/Language/en/txt.bytes", "en v1");
        std::mt19937 random(3);
        for (int i = 0; i < extraFiles; ++i) {
            std::string bytes(4096 + i, '\0');
            for (auto& c : bytes) c = static_cast<char>(random());
            w("v1/base/ab/many/f" + std::to_string(i) + ".ab", bytes);
        }
        Tool({"content", "build", dir / "v0", "--version", "1.0.0", "-o", dir / "server", "--shipped",
              dir / "client/StreamingAssets"});
        Tool({"content", "build", dir / "v1", "--version", "1.0.1", "-o", dir / "server"});
    }

    ToolRun::Output Tool(std::vector<std::string> args, int expected = 0) {
        auto out = ToolRun::Run(args, dir / "stderr.txt");
        EXPECT_EQ(out.status, expected) << out.errors;
        return out;
    }

    std::vector<std::string> UpdateArgs(const std::string& url, const std::string& version = "1.0.1") const {
        return {"update",
                "--server",
                url,
                "--version",
                version,
                "--persistent",
                dir / "client/PersistentData",
                "--streaming",
                dir / "client/StreamingAssets"};
    }

    // Every row of the server's 1.0.1 list is in the persistent folder or shipped unchanged, with
    // its exact MD5, and verDataNew.bytes reads.
    // (A client that never needed a file of its own has no installed list: requireList false.)
    void ExpectUpToDate(const std::string& version = "1.0.1", bool requireList = true) {
        auto remote = QX::ZFile::GetFileBytes(dir / ("server/" + version + "/verData.txt"));
        ASSERT_TRUE(remote);
        for (const auto& row : QX::ZList::ToArrayList(std::string(remote->begin(), remote->end()), "\r\n", "|")) {
            auto persistent = QX::ZEncrypt::MD5File(dir / ("client/PersistentData/" + row[1]));
            auto shipped = QX::ZEncrypt::MD5File(dir / ("client/StreamingAssets/" + row[1]));
            EXPECT_TRUE(persistent == row[2] || (!persistent && shipped == row[2])) << row[1];
        }
        auto list = QX::ZFile::GetFileBytes(dir / "client/PersistentData/verDataNew.bytes");
        ASSERT_TRUE(list || !requireList);
        if (list) EXPECT_TRUE(QX::ZlibCompress::DecompressBytes(*list)) << "verDataNew.bytes reads";
        EXPECT_FALSE(fs::exists(dir / "client/PersistentData/download0"));
    }

    TestSupport::TempDir dir;
};

TEST_F(UpdateTool, ContentBuildWritesBothLayoutsAndTheLists) {
    MakeContent();
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.1/base/cfg/units.txt"), "units v1, longer");
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.1/cfg/units.txt"), "units v1, longer");
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.1/verPart.txt"), "base:True\r\nlang:True");
    const std::string list = TestSupport::ReadFile(dir / "server/1.0.1/verData.txt");
    EXPECT_EQ(list.substr(0, list.find("\r\n") + 2),
              "base|cfg/game.txt|" + QX::ZEncrypt::MD5(std::string_view("game")) + "|4\r\n");
    EXPECT_TRUE(list.ends_with("\r\n"));
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/StreamingAssets/cfg/units.txt"), "units v0");
    auto shipped = QX::ZFile::GetFileBytes(dir / "client/StreamingAssets/verData.bytes");
    ASSERT_TRUE(shipped);
    auto text = QX::ZlibCompress::DecompressBytes(*shipped);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), TestSupport::ReadFile(dir / "server/1.0.0/verData.txt"));
}

TEST_F(UpdateTool, ServeServesTheFolderAndNothingOutsideIt) {
    TestSupport::WriteFile(dir / "site/a.txt", "served");
    TestSupport::WriteFile(dir / "secret.txt", "topsecret-data");
    pid_t pid = Spawn({"serve", dir / "site"}, dir / "serve.out");
    std::string url;
    for (int i = 0; i < 200 && url.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fs::exists(dir / "serve.out")) url = TestSupport::ReadFile(dir / "serve.out");
    }
    ASSERT_FALSE(url.empty());
    url = url.substr(0, url.find('\n'));
    auto get = ToolRun::Run({"load", "--kind", "text", url + "a.txt"}, dir / "load.err");
    auto climb = ToolRun::Run({"load", "--kind", "text", url + "%2e%2e/secret.txt"}, dir / "climb.err");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << "stops cleanly on SIGTERM, with its status";
    ASSERT_EQ(get.lines.size(), 1u);
    EXPECT_NE(get.lines[0].find("\"length\":6"), std::string::npos) << get.lines[0];
    ASSERT_EQ(climb.lines.size(), 1u);
    EXPECT_EQ(climb.lines[0].find("\"length\":14"), std::string::npos) << climb.lines[0];
}

TEST_F(UpdateTool, NormalUpdateBringsTheClientToTheServersVersion) {
    MakeContent();
    TestSupport::NginxServer nginx(dir / "server");
    auto out = Tool(UpdateArgs(nginx.Url()));
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/verID.txt"), "1.0.1");
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/verPart.txt"), "base:True\r\nlang:True");
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/cfg/units.txt"), "units v1, longer");
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/Language/en/txt.bytes"), "en v1");
    EXPECT_FALSE(fs::exists(dir / "client/PersistentData/cfg/game.txt")) << "unchanged files stay shipped";
    ExpectUpToDate();

    auto again = Tool(UpdateArgs(nginx.Url()));
    bool upToDate = false;
    for (const auto& l : again.lines) upToDate |= l == "up to date";
    EXPECT_TRUE(upToDate);
}

// The update killed at several points, then run again to the end, leaves the client exactly at
// the server's version: nothing torn, nothing missing.
TEST_F(UpdateTool, SurvivesBeingKilledAtAnyPoint) {
    MakeContent(200);
    TestSupport::NginxServer nginx(dir / "server");
    const fs::path download = dir / "client/PersistentData/download0";
    for (size_t killAt : {size_t(1), size_t(60), size_t(150), size_t(201)}) {
        pid_t pid = Spawn(UpdateArgs(nginx.Url()), dir / "update.out");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FilesBelow(download) < killAt && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::yield();
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Tool(UpdateArgs(nginx.Url()));
    ExpectUpToDate();
}

// Files a first run put in place without recording them (the before-play strategy, an install
// step that failed half way) never let a later update back to the shipped files end with
// "done" over them.
TEST_F(UpdateTool, AnUpdateBackToTheShippedFilesNeverEndsOverStaleCopies) {
    struct Case {
        const char* name;
        const char* strategy;
        const char* inTheWay;  // a file below the persistent folder during the first run
        int status;
    };
    for (const Case& c : {Case{"before-play", "before", nullptr, 0}, Case{"failed install", "normal", "cfg", 3}}) {
        fs::remove_all(dir.path());
        MakeContent();
        Tool({"content", "build", dir / "v0", "--version", "1.0.2", "-o", dir / "server"});
        TestSupport::NginxServer nginx(dir / "server");
        const fs::path obstacle = fs::path(dir / "client/PersistentData") / (c.inTheWay ? c.inTheWay : "");
        if (c.inTheWay) TestSupport::WriteFile(obstacle, "in the way");
        auto first = UpdateArgs(nginx.Url());
        first.insert(first.end(), {"--strategy", c.strategy});
        auto out = ToolRun::Run(first, dir / "err.txt");
        ASSERT_EQ(out.status, c.status) << c.name << ": " << out.errors;
        ASSERT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/Language/chs/txt.bytes"), "chs v1") << c.name;
        if (c.inTheWay) fs::remove(obstacle);

        auto back = ToolRun::Run(UpdateArgs(nginx.Url(), "1.0.2"), dir / "err.txt");
        EXPECT_EQ(back.status, 0) << c.name << ": " << back.errors;
        ExpectUpToDate("1.0.2");
        if (HasFailure()) return;
    }
}

// While one update holds the persistent folder, a second one on the same folder ends at once
// with one line saying so and status 1, touching nothing; once the holder is gone it runs.
TEST_F(UpdateTool, ASecondUpdateOnTheSameFolderIsRefusedWhileTheFirstRuns) {
    MakeContent();
    TestSupport::NginxServer nginx(dir / "server");
    const std::string persistent = dir / "client/PersistentData";
    fs::create_directories(persistent);
    const int held = ::open(persistent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "as a running update holds it";
    auto refused = ToolRun::Run(UpdateArgs(nginx.Url()), dir / "err.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "tarvex update: another update holds the persistent folder " + persistent + "\n");
    EXPECT_TRUE(nginx.AccessLog().empty()) << "nothing fetched";
    EXPECT_FALSE(fs::exists(persistent + "/verPart.txt")) << "nothing written";
    ::close(held);
    Tool(UpdateArgs(nginx.Url()));
    ExpectUpToDate();
}

// The update killed just before each of its renames in turn (every file moved into place one by
// one, every list written), then run again: to its own version, and back to the shipped files.
// Both end up exactly right, with nothing of the killed run left beside the lists.
TEST_F(UpdateTool, KilledAtEveryRenameAnUpdateConvergesForwardAndBack) {
    MakeContent(12);
    Tool({"content", "build", dir / "v0", "--version", "1.0.2", "-o", dir / "server"});
    TestSupport::NginxServer nginx(dir / "server");
    const fs::path persistent = dir / "client/PersistentData", saved = dir / "saved";
    bool finished = false;
    for (int killAt = 1; !finished && killAt < 200; ++killAt) {
        fs::remove_all(persistent);
        // Folders already there: every file is moved on its own.
        for (const char* folder : {"cfg", "ab/many", "Language/chs", "Language/en"})
            fs::create_directories(persistent / folder);
        setenv("LD_PRELOAD", TARVEX_KILL_AT_RENAME, 1);
        setenv("TARVEX_KILL_AT_RENAME", std::to_string(killAt).c_str(), 1);
        auto killed = ToolRun::Run(UpdateArgs(nginx.Url()), dir / "killed.txt");
        unsetenv("LD_PRELOAD");
        unsetenv("TARVEX_KILL_AT_RENAME");
        finished = killed.status == 0;
        fs::remove_all(saved);
        fs::copy(persistent, saved, fs::copy_options::recursive);

        for (const std::string version : {"1.0.1", "1.0.2"}) {
            fs::remove_all(persistent);
            fs::copy(saved, persistent, fs::copy_options::recursive);
            auto again = ToolRun::Run(UpdateArgs(nginx.Url(), version), dir / "again.txt");
            EXPECT_EQ(again.status, 0) << "killed at rename " << killAt << ", then " << version << ": " << again.errors;
            ExpectUpToDate(version, version == "1.0.1");
            for (const auto& entry : fs::directory_iterator(persistent))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                    << "killed at rename " << killAt << ", then " << version << ": " << entry.path();
            if (HasFailure()) {
                ADD_FAILURE() << "killed at rename " << killAt << ", then " << version;
                return;
            }
        }
    }
    EXPECT_TRUE(finished) << "a run with no rename left to kill at ends by itself";
}

// A part list saved with a byte-order mark still names its first part.
TEST_F(UpdateTool, APartListWithAByteOrderMarkUpdatesItsFirstPart) {
    MakeContent();
    const fs::path partList = dir / "server/1.0.1/verPart.txt";
    TestSupport::WriteFile(partList, "\xEF\xBB\xBF" + TestSupport::ReadFile(partList));
    TestSupport::NginxServer nginx(dir / "server");
    Tool(UpdateArgs(nginx.Url()));
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/cfg/units.txt"), "units v1, longer");
    EXPECT_EQ(TestSupport::ReadFile(dir / "client/PersistentData/verPart.txt"), "base:True\r\nlang:True");
    ExpectUpToDate();
}

// A remote list that does not read ends the update with one error line and status 1.
TEST_F(UpdateTool, AMalformedRemoteListIsOneErrorLine) {
    MakeContent();
    TestSupport::NginxServer nginx(dir / "server");
    const std::string key = QX::ZEncrypt::MD5(std::string_view("x"));
    struct Case {
        const char* name;
        std::string list;
    };
    for (const Case& c : {Case{"rows cut at LF only", "base|a.txt|" + key + "|1\nbase|b.txt|" + key + "|1\n"},
                          Case{"a size that is no number", "base|a.txt|" + key + "|abc\r\n"},
                          Case{"a size beyond 64 bits", "base|a.txt|" + key + "|99999999999999999999999\r\n"},
                          Case{"a row of three cells", "base|a.txt|" + key + "\r\n"}}) {
        TestSupport::WriteFile(dir / "bad.txt", c.list);
        auto args = UpdateArgs(nginx.Url());
        args.insert(args.end(), {"--remote-list", "file://" + (dir / "bad.txt")});
        auto out = ToolRun::Run(args, dir / "err.txt");
        EXPECT_EQ(out.status, 1) << c.name;
        // The log goes to standard error too; the failure is one line of its own.
        size_t errorLines = 0;
        for (size_t at = 0; (at = out.errors.find("tarvex update: ", at)) != std::string::npos; ++at) ++errorLines;
        EXPECT_EQ(errorLines, 1u) << c.name << ": " << out.errors;
        EXPECT_NE(out.errors.find("tarvex update: version list: a row does not read: base|a.txt|"), std::string::npos)
            << out.errors;
        EXPECT_TRUE(out.errors.ends_with("\n") &&
                    out.errors.find('\n', out.errors.find("tarvex update: ")) == out.errors.size() - 1)
            << "the error line is the last, and one line: " << out.errors;
    }
}

// An install that the file system refuses ends every strategy with status 3, never "done".
TEST_F(UpdateTool, AnInstallFailureEndsWithStatusThree) {
    struct Case {
        const char* strategy;
        const char* inTheWay;  // below the persistent folder
        bool folder;
    };
    for (const Case& c :
         {Case{"normal", "cfg", false}, Case{"before", "Language", false}, Case{"inplay", "verID.txt", true}}) {
        fs::remove_all(dir.path());
        MakeContent();
        TestSupport::NginxServer nginx(dir / "server");
        const std::string obstacle = dir / ("client/PersistentData/" + std::string(c.inTheWay));
        TestSupport::WriteFile(c.folder ? obstacle + "/x" : obstacle, "in the way");
        auto args = UpdateArgs(nginx.Url());
        args.insert(args.end(), {"--strategy", c.strategy});
        auto out = ToolRun::Run(args, dir / "err.txt");
        EXPECT_EQ(out.status, 3) << c.strategy << ": " << out.errors;
        bool done = false;
        for (const auto& line : out.lines) done |= line.ends_with(" done");
        EXPECT_TRUE(out.errors.starts_with("tarvex update: the install failed: ") ||
                    out.errors.find("\ntarvex update: the install failed: ") != std::string::npos)
            << c.strategy << ": " << out.errors;
        EXPECT_EQ(out.errors.find('\n', out.errors.find("tarvex update: ")), out.errors.size() - 1)
            << "the failure is the last line, and one: " << out.errors;
        EXPECT_FALSE(done) << c.strategy;
    }
}

// The list fetches: Ctrl-C ends a stalled one within a second, and a list beyond a sane size
// is refused.
TEST_F(UpdateTool, ListFetchesHonourCtrlCAndRefuseHugeLists) {
    TestSupport::FaultServer server;
    server.StallBody("/1.0.1/verPart.txt", "base:True\r\nlang:True", 4);
    std::vector<std::string> args = UpdateArgs(server.Url("/"));
    pid_t pid = Spawn(args, dir / "stalled.out");
    server.WaitForRequests("/1.0.1/verPart.txt", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    server.ReleaseStalls();

    server.ServeChunked("/1.0.1/verPart.txt", std::string((64 << 20) + 1, 'x'));
    auto out = ToolRun::Run(args, dir / "err.txt");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.errors.find("body longer than"), std::string::npos) << out.errors;
}

// --parts with a name the content does not have is refused, with the names it has.
TEST_F(UpdateTool, UnknownPartsAreRefusedWithTheNamesTheContentHas) {
    MakeContent();
    TestSupport::NginxServer nginx(dir / "server");
    auto args = UpdateArgs(nginx.Url());
    args.insert(args.end(), {"--parts", "base,nosuch"});
    auto out = ToolRun::Run(args, dir / "err.txt");
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.errors, "tarvex update: --parts: the content has no part 'nosuch' (it has base, lang)\n");
    EXPECT_FALSE(fs::exists(dir / "client/PersistentData/verPart.txt")) << "refused before anything is saved";
}

// The announcement and the progress count what the strategy fetches, in the same way, with
// sizes in the unit that fits; the log's information lines show only with -v.
TEST_F(UpdateTool, TheAnnouncementCountsWhatTheStrategyFetchesInFittingUnits) {
    struct Case {
        const char* strategy;
        bool verbose;
    };
    for (const Case& c : {Case{"normal", false}, Case{"before", false}, Case{"inplay", true}}) {
        SCOPED_TRACE(c.strategy);
        fs::remove_all(dir.path());
        MakeContent(40);
        TestSupport::NginxServer nginx(dir / "server");
        auto args = UpdateArgs(nginx.Url());
        args.insert(args.end(), {"--strategy", c.strategy});
        if (c.verbose) args.push_back("-v");
        auto out = Tool(args);
        EXPECT_EQ(out.errors.find("[info] ") != std::string::npos, c.verbose) << out.errors;
        const std::regex announcement(
            R"(update 1\.0\.1 from .*: (\d+) files, (\d+ B|[0-9.]+ (KiB|MiB|GiB)) to fetch \()" +
            std::string(c.strategy) + R"(\))");
        const std::regex progress(
            R"(progress (\d+ B|[0-9.]+ (KiB|MiB|GiB)) of (\d+ B|[0-9.]+ (KiB|MiB|GiB))  (\d+) of (\d+) files)");
        std::string files, total, lastTotal, lastFiles;
        for (const auto& line : out.lines) {
            std::smatch m;
            if (std::regex_match(line, m, announcement)) files = m[1], total = m[2];
            if (std::regex_match(line, m, progress)) lastTotal = m[3], lastFiles = m[6];
            EXPECT_EQ(line.find("sys@"), std::string::npos) << "message keys in words: " << line;
        }
        ASSERT_FALSE(files.empty()) << out.lines.front();
        EXPECT_EQ(files, lastFiles);
        EXPECT_EQ(total, lastTotal);
        if (std::string(c.strategy) != "before") EXPECT_TRUE(total.ends_with("KiB")) << total;
    }
}

// On a terminal, a log line and a retry line while the bar is drawn each take a line of their
// own, and the bar is drawn again below them.
TEST_F(UpdateTool, LogLinesNeverShareALineWithTheBar) {
    struct Case {
        const char* strategy;
        const char* failing;  // the file the server fails once
        bool retryLine;       // the strategy tells of its retries
    };
    for (const Case& c :
         {Case{"normal", "/1.0.1/base/cfg/units.txt", false}, Case{"before", "/1.0.1/Language/chs/txt.bytes", true}}) {
        SCOPED_TRACE(c.strategy);
        fs::remove_all(dir.path());
        MakeContent();
        TestSupport::FaultServer server;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "server")) {
            if (!entry.is_regular_file()) continue;
            const std::string path = "/" + entry.path().lexically_relative(dir / "server").generic_string();
            if (path == c.failing)
                server.FailFirst(path, 1, 500, TestSupport::ReadFile(entry.path()));
            else
                server.Serve(path, TestSupport::ReadFile(entry.path()));
        }
        auto args = UpdateArgs(server.Url("/"));
        args.insert(args.end(), {"--strategy", c.strategy});
        auto out = ToolRun::RunOnTerminal(args);
        EXPECT_EQ(out.status, 0) << out.bytes;
        const std::regex bar(R"(\[[# ]{30}\] +[0-9.]+%  .* files)");
        size_t errorAt = 0, retryAt = 0, lastBarAt = 0;
        for (size_t i = 0; i < out.screen.size(); ++i) {
            const std::string& line = out.screen[i];
            SCOPED_TRACE(line);
            const bool isBar = std::regex_match(line, bar);
            if (isBar) lastBarAt = i;
            if (line.find("[error]") != std::string::npos) {
                EXPECT_TRUE(line.starts_with("[error] ")) << "a log line of its own";
                errorAt = errorAt ? errorAt : i;
            }
            if (line.find("retrying") != std::string::npos) {
                EXPECT_TRUE(line.starts_with("retrying ")) << "a printed line of its own";
                retryAt = retryAt ? retryAt : i;
            }
            if (line.find('%') != std::string::npos) EXPECT_TRUE(isBar) << "the bar whole, or not at all";
        }
        EXPECT_GT(errorAt, 0u) << out.bytes;
        EXPECT_EQ(retryAt > 0, c.retryLine) << out.bytes;
        EXPECT_GT(lastBarAt, std::max(errorAt, retryAt)) << "the bar is drawn again below";
    }
}
