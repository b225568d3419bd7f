// "tarvex content build" run as the program it is: what it refuses, that a version folder is
// replaced whole, that its lists hold the bytes it copied, and its progress on a terminal.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZList.h"

namespace fs = std::filesystem;

namespace {

class ContentTool : public ::testing::Test {
protected:
    void Write(const std::string& rel, const std::string& text) { TestSupport::WriteFile(dir / rel, text); }

    ToolRun::Output Build(const std::string& tree, const std::string& version = "1.0.0") {
        return ToolRun::Run({"content", "build", dir / tree, "--version", version, "-o", dir / "server"},
                            dir / "stderr.txt");
    }

    // Every row of the version's list names a file in both layouts with the row's MD5 and size,
    // and the version folder holds nothing else than those files and the two lists.
    void ExpectWholeAndTrue(const std::string& version) {
        const fs::path root = dir / ("server/" + version);
        const std::string list = TestSupport::ReadFile(root / "verData.txt");
        std::vector<std::string> expected = {"verData.txt", "verPart.txt"};
        for (const auto& row : QX::ZList::ToArrayList(list, "\r\n", "|")) {
            ASSERT_EQ(row.size(), 4u);
            for (const std::string& rel : {row[0] + "/" + row[1], row[1]}) {
                EXPECT_EQ(QX::ZEncrypt::MD5File((root / rel).string()), row[2]) << rel;
                std::error_code ec;
                EXPECT_EQ(std::to_string(fs::file_size(root / rel, ec)), row[3]) << rel;
                expected.push_back(rel);
            }
        }
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) found.push_back(entry.path().lexically_relative(root).generic_string());
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }

    // What is left beside the version folders (a build's working folders).
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "server"))
            if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
        return names;
    }

    TestSupport::TempDir dir;
};

TEST_F(ContentTool, RefusesTreesWhosePathsMeetInTheServerLayoutNamingBoth) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // below the tree, "<part>/<path>"
        std::vector<std::string> named;  // what the one error line names
    };
    const std::vector<Case> cases = {
        {"a part's file where another part's play-time copy goes", {"x/y/z", "w/x/y/z"}, {"x/y/z", "w", "x"}},
        {"a play-time file where another part's folder goes", {"a/q", "b/q/r"}, {"q", "q/r"}},
        {"a part's folder where a play-time file goes", {"a/b", "b/c"}, {"b", "b/c"}},
        {"the remote list at a part's root", {"base/cfg/game.txt", "base/verData.txt"}, {"verData.txt", "base"}},
        {"the part list at a part's root", {"lang/verPart.txt"}, {"verPart.txt", "lang"}},
        {"a part named as the remote list", {"verData.txt/a.txt"}, {"verData.txt"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "tree");
        for (const auto& f : c.files) Write("tree/" + f, f);
        auto out = Build("tree");
        EXPECT_EQ(out.status, 1) << c.what << ": " << out.errors;
        EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << c.what << ": " << out.errors;
        for (const auto& name : c.named)
            EXPECT_NE(out.errors.find(name), std::string::npos) << c.what << ": " << out.errors;
        EXPECT_FALSE(fs::exists(dir / "server/1.0.0")) << c.what;
    }
    // Below a part's root those names are ordinary files.
    fs::remove_all(dir / "tree");
    Write("tree/base/sub/verData.txt", "a file");
    Write("tree/base/sub/verPart.txt", "another");
    auto out = Build("tree");
    EXPECT_EQ(out.status, 0) << out.errors;
    ExpectWholeAndTrue("1.0.0");
}

TEST_F(ContentTool, ARebuildReplacesTheVersionFolderWhole) {
    Write("old/base/a.txt", "a old");
    Write("old/base/gone/b.txt", "b");
    ASSERT_EQ(Build("old").status, 0);
    Write("new/base/a.txt", "a new, longer");
    Write("new/lang/c.txt", "c");
    auto out = Build("new");
    ASSERT_EQ(out.status, 0) << out.errors;
    ExpectWholeAndTrue("1.0.0");
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.0/a.txt"), "a new, longer");
    EXPECT_FALSE(fs::exists(dir / "server/1.0.0/gone")) << "files no longer in the source go";
    EXPECT_TRUE(Leftovers().empty());
    // A part folder without files is no part of the set.
    fs::create_directories(dir / "new/empty/folder");
    ASSERT_EQ(Build("new").status, 0);
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.0/verPart.txt"), "base:True\r\nlang:True");
}

TEST_F(ContentTool, AKilledRebuildLeavesTheOldSetAsItWas) {
    Write("old/base/a.txt", "a old");
    ASSERT_EQ(Build("old").status, 0);
    const std::string oldList = TestSupport::ReadFile(dir / "server/1.0.0/verData.txt");
    for (int i = 0; i < 3000; ++i) Write("new/base/f" + std::to_string(i) + ".txt", std::string(2048, 'n'));
    Write("new/base/a.txt", "a new");

    pid_t pid = fork();
    if (pid == 0) {
        const std::string tool = TARVEX_TOOL, tree = dir / "new", out = dir / "server";
        freopen("/dev/null", "w", stdout);
        execl(tool.c_str(), tool.c_str(), "content", "build", tree.c_str(), "--version", "1.0.0", "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Killed as soon as it has started writing beside the old set.
    for (int i = 0; i < 20000 && Leftovers().empty(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the build ended before it was killed";
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.0/verData.txt"), oldList);
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.0/a.txt"), "a old");
    ExpectWholeAndTrue("1.0.0");

    // The next build clears what the killed one left and puts the new set in place.
    auto out = Build("new");
    ASSERT_EQ(out.status, 0) << out.errors;
    ExpectWholeAndTrue("1.0.0");
    EXPECT_EQ(TestSupport::ReadFile(dir / "server/1.0.0/a.txt"), "a new");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ContentTool, ListsTheBytesItCopiedWhileASourceFileGrows) {
    for (int i = 0; i < 400; ++i) Write("tree/base/f" + std::to_string(i) + ".txt", std::string(4096, 'f'));
    Write("tree/base/grows.log", "start\n");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::ofstream log(dir / "tree/base/grows.log", std::ios::app | std::ios::binary);
        for (int i = 0; i < 200000 && !done; ++i) {
            log << "line " << i << "\n" << std::flush;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    auto out = Build("tree");
    done = true;
    writer.join();
    ASSERT_EQ(out.status, 0) << out.errors;
    ExpectWholeAndTrue("1.0.0");
}

TEST_F(ContentTool, ShowsProgressOnATerminalOnly) {
    for (int i = 0; i < 50; ++i) Write("tree/base/f" + std::to_string(i) + ".txt", "x");
    // On a pseudo-terminal: a bar that redraws itself, then the summary on a line of its own.
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string tool = TARVEX_TOOL, tree = dir / "tree", out = dir / "server";
        execl(tool.c_str(), tool.c_str(), "content", "build", tree.c_str(), "--version", "1.0.0", "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    EXPECT_NE(screen.find("\r["), std::string::npos) << screen;
    EXPECT_NE(screen.find("50 of 50 files"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\ncontent 1.0.0: 50 files"), std::string::npos) << screen;
    // Into a pipe: the summary alone.
    auto out = Build("tree", "1.0.1");
    ASSERT_EQ(out.status, 0) << out.errors;
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_TRUE(out.lines[0].starts_with("content 1.0.1: 50 files")) << out.lines[0];
}

}  // namespace
