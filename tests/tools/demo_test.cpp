// ./run demo, with the tool as built, stopped at several points: its server and its temporary
// folder never outlive it.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Stop {
    const char* name;
    const char* after;  // the line of the demo's output after which the signal goes
    int signal;         // 0: the demo runs to its end
    bool group;         // to the whole process group, as Ctrl-C on a terminal; else the script alone
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

// Whether something answers on the loopback port.
bool Listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return up;
}

}  // namespace

class Demo : public ::testing::TestWithParam<Stop> {};

TEST_P(Demo, LeavesNoServerAndNoFolderBehind) {
    const Stop& stop = GetParam();
    TestSupport::TempDir tmp;
    const std::string out = tmp / "demo.out";
    const fs::path work = tmp.path() / "tmp";
    fs::create_directories(work);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        setenv("TARVEX_TOOL", TARVEX_TOOL, 1);
        setenv("TMPDIR", work.c_str(), 1);
        setenv("DEMO_OUT", (tmp / "out").c_str(), 1);
        freopen(out.c_str(), "w", stdout);
        freopen((out + ".err").c_str(), "w", stderr);
        chdir(TARVEX_SOURCE_DIR);
        execl("/bin/bash", "bash", "./run", "demo", static_cast<char*>(nullptr));
        _exit(127);
    }
    int port = 0;
    bool sent = stop.signal == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        const std::string text = fs::exists(out) ? TestSupport::ReadFile(out) : "";
        if (size_t at = text.find("== update from http://127.0.0.1:"); at != std::string::npos && port == 0)
            port = std::stoi(text.substr(at + 32));
        if (!sent && text.find(stop.after) != std::string::npos) {
            kill(stop.group ? -pid : pid, stop.signal);
            sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(sent);
    if (stop.signal == 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TestSupport::ReadFile(out + ".err");
        // The movie that arrived, played through the player: its frames in one picture, and
        // the demo says where.
        const std::string text = TestSupport::ReadFile(out);
        EXPECT_NE(text.find("contact sheet of the movie's 25 frames: " + (tmp / "out/contact-sheet.png")),
                  std::string::npos)
            << text;
        const std::string sheet =
            fs::exists(tmp / "out/contact-sheet.png") ? TestSupport::ReadFile(tmp / "out/contact-sheet.png") : "";
        EXPECT_TRUE(sheet.starts_with("\x89PNG")) << "a picture";
        EXPECT_NE(text.find("\"path\":\"ab/ui/badge.ab\",\"ok\":true"), std::string::npos)
            << "the UI image's material arrived";
        EXPECT_NE(text.find("\"path\":\"Svga/demo.svga\",\"ok\":true"), std::string::npos) << "the movie arrived";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::is_empty(work)) << "the temporary folder is gone";
    if (port != 0) {
        EXPECT_FALSE(Listening(port)) << "the server is gone";
    }
    kill(-pid, SIGKILL);  // whatever is left of the group
}

INSTANTIATE_TEST_SUITE_P(Stops, Demo,
                         ::testing::Values(Stop{"toTheEnd", "", 0, false},
                                           Stop{"sigtermWhileBuilding", "== content sets", SIGTERM, false},
                                           Stop{"sigtermWhileServing", "== update from", SIGTERM, false},
                                           Stop{"ctrlCWhileServing", "== update from", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });
