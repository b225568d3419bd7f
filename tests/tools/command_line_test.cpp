// The tool as a user meets it: one error line for every failure, usage errors that point at
// --help, the statuses of stop signals, the log's level, the progress display on a terminal,
// and one JSON shape.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FaultServer.h"
#include "TestSupport.h"
#include "ToolRun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Every key of the object, and of the objects inside it, is lowerCamelCase.
void ExpectCamelCaseKeys(const json& value, const std::string& where) {
    static const std::regex camel("^[a-z][a-zA-Z0-9]*$");
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            EXPECT_TRUE(std::regex_match(key, camel)) << key << " in " << where;
            ExpectCamelCaseKeys(inner, where);
        }
    } else if (value.is_array()) {
        for (const auto& inner : value) ExpectCamelCaseKeys(inner, where);
    }
}

}  // namespace

class CommandLine : public ::testing::Test {
protected:
    ToolRun::Output Run(const std::vector<std::string>& args) { return ToolRun::Run(args, dir / "stderr.txt"); }

    TestSupport::TempDir dir;
};

// Each failure: status 1, nothing on standard output, exactly one line on standard error that
// starts with the whole command and says what is wrong in the tool's words.
TEST_F(CommandLine, EveryFailureIsOneLineWithTheWholeCommand) {
    TestSupport::WriteFile(dir / "bad/a.template.txtpb", "root { nme: \"x\" }");
    TestSupport::WriteFile(dir / "file.txt", "not a folder");
    fs::create_directories(dir / "folder");
    struct Case {
        std::vector<std::string> args;
        std::string line;   // what the line starts with
        std::string words;  // what it says besides
        bool usage;         // a usage error: it points at the command's --help
    };
    const Case cases[] = {
        {{"svga", "info", dir / "folder"}, "tarvex svga info: ", "is a folder", true},
        {{"svga", "render", dir / "folder", "-o", dir / "out"}, "tarvex svga render: ", "is a folder", true},
        {{"bundle", "list", dir / "folder"}, "tarvex bundle list: ", "is a folder", true},
        {{"bundle", "build", dir / "bad", "-o", dir / "bad.ab"}, "tarvex bundle build: ", "nme", false},
        {{"bundle", "build", dir / "file.txt", "-o", dir / "x.ab"}, "tarvex bundle build: ", "is a file", true},
        {{"bundle", "buidl"}, "tarvex bundle: ", "unknown command 'buidl'", true},
        {{"bundle"}, "tarvex bundle: ", "build, list", true},
        {{"frob"}, "tarvex: ", "unknown command 'frob'", true},
        {{"--mian", "foo"}, "tarvex: ", "unknown option '--mian'", true},
        {{"load", "--mian", "x"}, "tarvex load: ", "unknown option '--mian'", true},
        {{"bundle", "build", dir / "folder"}, "tarvex bundle build: ", "--output is required", true},
        {{"bundle", "build", dir / "folder", "-o", dir / "x.ab", "extra"}, "tarvex bundle build: ", "'extra'", true},
        {{"load", "--kind", "foo", "x"}, "tarvex load: ", "--kind: foo not in {ab,animationclip,", true},
        {{"serve", dir / "folder", "--port", "99999"}, "tarvex serve: ", "--port", true},
        {{"serve", dir / "folder", "--port", "0"}, "tarvex serve: ", "--port", true},
        {{"serve", dir / "missing"}, "tarvex serve: ", "no such folder", true},
        {{"load", "--timeout", "x", "a"}, "tarvex load: ", "--timeout: x is no number of seconds", true},
        {{"update", "--server"}, "tarvex update: ", "--server: the value is missing", true},
        {{"content", "build", dir / "missing", "--version", "1", "-o", dir / "out"},
         "tarvex content build: ",
         "no such folder",
         false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        auto out = Run(c.args);
        EXPECT_EQ(out.status, 1);
        EXPECT_TRUE(out.lines.empty()) << out.lines.front();
        EXPECT_EQ(Lines(out.errors), 1u) << out.errors;
        EXPECT_TRUE(out.errors.starts_with(c.line)) << out.errors;
        EXPECT_NE(out.errors.find(c.words), std::string::npos) << out.errors;
        EXPECT_EQ(out.errors.find("->"), std::string::npos) << "no enum numbers: " << out.errors;
        EXPECT_EQ(out.errors.find("basic_filebuf"), std::string::npos) << out.errors;
        const std::string help = "see '" + c.line.substr(0, c.line.size() - 2) + " --help'";
        EXPECT_EQ(out.errors.find(help) != std::string::npos, c.usage) << out.errors;
    }
}

// serve, stopped by each signal: the status of that signal and one line saying so.
TEST_F(CommandLine, StopSignalsEndWithTheirStatusAndOneLine) {
    struct Case {
        int signal;
        int status;
        const char* words;
    };
    fs::create_directories(dir / "site");
    for (const Case& c :
         {Case{SIGTERM, 143, "tarvex serve: terminated"}, Case{SIGINT, 130, "tarvex serve: interrupted"}}) {
        SCOPED_TRACE(c.words);
        const std::string out = dir / "serve.out";
        fs::remove(out);
        pid_t pid = fork();
        if (pid == 0) {
            freopen(out.c_str(), "w", stdout);
            freopen((out + ".err").c_str(), "w", stderr);
            execl(TARVEX_TOOL, TARVEX_TOOL, "serve", (dir / "site").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string url;
        for (int i = 0; i < 500 && url.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fs::exists(out)) url = TestSupport::ReadFile(out);
        }
        ASSERT_FALSE(url.empty());
        kill(pid, c.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string errors = TestSupport::ReadFile(out + ".err");
        EXPECT_EQ(Lines(errors), 1u) << errors;
        EXPECT_TRUE(errors.starts_with(c.words)) << errors;
    }
}

// The engine log: warnings and errors by default, also information with -v, only errors with -q.
TEST_F(CommandLine, TheLogShowsWarningsByDefaultMoreWithVerboseLessWithQuiet) {
    TestSupport::WriteFile(dir / "S/cfg/a.txt", "not a picture");
    struct Case {
        std::vector<std::string> flags;
        bool warnings, errors;
    };
    for (const Case& c :
         {Case{{}, true, true}, Case{{"-v"}, true, true}, Case{{"-q"}, false, true}, Case{{"--quiet"}, false, true}}) {
        SCOPED_TRACE(c.flags.empty() ? "default" : c.flags[0]);
        std::vector<std::string> args = {"load", "--streaming", dir / "S", "--kind", "texture", "cfg/a.txt"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto picture = Run(args);
        EXPECT_EQ(picture.errors.find("[warning] ") != std::string::npos, c.warnings) << picture.errors;
        args = {"load", "--streaming", dir / "S", "--kind", "bytes", "cfg/missing.bin"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto missing = Run(args);
        EXPECT_EQ(missing.errors.find("[error] ") != std::string::npos, c.errors) << missing.errors;
        EXPECT_EQ(missing.errors.find("[info] "), std::string::npos) << missing.errors;
    }
    EXPECT_EQ(Run({"load", "-v", "-q", "x"}).status, 1) << "-v and -q exclude each other";
}

// tarvex load: every line one shape (schema, event, ok), lowerCamelCase keys, kinds and places
// by the names the options take; a failed load says so and why, and the command ends with 1.
TEST_F(CommandLine, LoadPrintsOneJsonShapeAndFailsForAPathThatFailed) {
    TestSupport::WriteFile(dir / "S/cfg/a.txt", "hello");
    auto out = Run({"load", "--streaming", dir / "S", "cfg/a.txt", "cfg/missing.txt"});
    EXPECT_EQ(out.status, 1) << "a path failed";
    ASSERT_EQ(out.lines.size(), 2u) << out.errors;
    for (const auto& text : out.lines) {
        const json line = json::parse(text);
        SCOPED_TRACE(text);
        EXPECT_EQ(line["schema"], 1);
        EXPECT_EQ(line["event"], "loaded");
        EXPECT_TRUE(line["ok"].is_boolean());
        EXPECT_EQ(line["kind"], "text");
        EXPECT_EQ(line["location"], "streamingassets");
        ExpectCamelCaseKeys(line, "load");
        if (line["path"] == "cfg/a.txt") {
            EXPECT_EQ(line["ok"], true);
            EXPECT_FALSE(line.contains("reason"));
            EXPECT_EQ(line["result"], (json{{"type", "text"}, {"length", 5}}));
        } else {
            EXPECT_EQ(line["ok"], false);
            EXPECT_NE(line["reason"].get<std::string>().find("no such file: " + (dir / "S/cfg/missing.txt")),
                      std::string::npos);
        }
    }
    EXPECT_EQ(Run({"load", "--streaming", dir / "S", "cfg/a.txt"}).status, 0) << "every path loaded";
}

// A server that never answers: the load ends when its time is up, failed, and says so.
TEST_F(CommandLine, ALoadFromAStalledServerEndsFailedWhenItsTimeIsUp) {
    TestSupport::FaultServer server;
    server.StallBody("/slow.txt", "never all of it", 3);
    auto out = Run({"load", "--timeout", "0.5", "--path-type", "http", "--kind", "text", server.Url("/slow.txt")});
    server.ReleaseStalls();
    EXPECT_EQ(out.status, 1) << out.errors;
    ASSERT_EQ(out.lines.size(), 1u) << out.errors;
    const json line = json::parse(out.lines[0]);
    EXPECT_EQ(line["ok"], false);
    EXPECT_EQ(line["reason"], "no answer within 0.5 s");
}

// svga info --json: the same schema field and key style as load.
TEST_F(CommandLine, SvgaInfoJsonHasTheSchemaAndTheKeyStyleOfLoad) {
    ASSERT_EQ(Run({"svga", "sample", dir / "m.svga"}).status, 0);
    auto out = Run({"svga", "info", "--json", dir / "m.svga"});
    ASSERT_EQ(out.status, 0) << out.errors;
    ASSERT_EQ(out.lines.size(), 1u);
    const json info = json::parse(out.lines[0]);
    EXPECT_EQ(info["schema"], 1);
    ExpectCamelCaseKeys(info, "svga info");
}

// On a terminal, svga render shows frame n of N as it goes; in a pipe it does not.
TEST_F(CommandLine, SvgaRenderShowsFrameProgressOnlyOnATerminal) {
    ASSERT_EQ(Run({"svga", "sample", dir / "m.svga"}).status, 0);
    auto terminal = ToolRun::RunOnTerminal({"svga", "render", dir / "m.svga", "-o", dir / "frames"});
    EXPECT_EQ(terminal.status, 0) << terminal.bytes;
    EXPECT_NE(terminal.bytes.find("frame 1 of 25"), std::string::npos) << terminal.bytes;
    ASSERT_GE(terminal.screen.size(), 2u) << terminal.bytes;
    EXPECT_NE(terminal.screen[0].find("frame 25 of 25"), std::string::npos) << "the bar's last state stays";
    EXPECT_TRUE(terminal.screen[1].starts_with("wrote 25 frames")) << terminal.screen[1];
    auto piped = Run({"svga", "render", dir / "m.svga", "-o", dir / "frames"});
    ASSERT_EQ(piped.lines.size(), 1u);
    EXPECT_TRUE(piped.lines[0].starts_with("wrote 25 frames"));
}

// load, stopped while a server stalls: the open load's line says it did not end, then the one
// line of the signal and its status.
TEST_F(CommandLine, AStoppedLoadSaysWhatDidNotEndAndEndsWithTheSignalsStatus) {
    struct Case {
        int signal;
        int status;
        const char* words;
    };
    for (const Case& c :
         {Case{SIGTERM, 143, "tarvex load: terminated"}, Case{SIGINT, 130, "tarvex load: interrupted"}}) {
        SCOPED_TRACE(c.words);
        TestSupport::FaultServer server;
        server.StallBody("/slow.txt", "never all of it", 3);
        const std::string out = dir / "load.out", url = server.Url("/slow.txt");
        pid_t pid = fork();
        if (pid == 0) {
            freopen(out.c_str(), "w", stdout);
            freopen((out + ".err").c_str(), "w", stderr);
            execl(TARVEX_TOOL, TARVEX_TOOL, "load", "--path-type", "http", url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        server.WaitForRequests("/slow.txt", 1);
        kill(pid, c.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        server.ReleaseStalls();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string errors = TestSupport::ReadFile(out + ".err");
        EXPECT_EQ(Lines(errors), 1u) << errors;
        EXPECT_TRUE(errors.starts_with(c.words)) << errors;
        const std::string printed = TestSupport::ReadFile(out);
        ASSERT_EQ(Lines(printed), 1u) << printed;
        const json line = json::parse(printed);
        EXPECT_EQ(line["ok"], false);
        EXPECT_EQ(line["reason"], "stopped before it ended");
    }
}
