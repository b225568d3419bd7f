// tarvex content build against the plain tools that do the same work, in one run: a tree of
// 100 000 files of 1 KiB in two parts is built into a content set (every file hashed and
// copied into both server layouts), against md5sum over every file plus two plain copies of
// the tree (cp -r); the time ratio ours/plain (goal 1.2 at most) and the build's peak resident
// memory (goal under 64 MiB). Each side runs three times in turn; the best run counts.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Outcome {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program directly (no shell, so the peak memory is the program's own), its standard
// output to /dev/null.
Outcome Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome out;
    const auto start = Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return out;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.peakKiB = usage.ru_maxrss;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

Outcome Shell(const std::string& command) { return Spawn({"/bin/sh", "-c", command}); }

void Check(const Outcome& o, const char* what) {
    if (o.status != 0) {
        std::fprintf(stderr, "content_bench: %s failed (status %d)\n", what, o.status);
        std::exit(1);
    }
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("content_bench-" + std::to_string(::getpid()));
    const fs::path tree = root / "tree";
    constexpr int files = 100000, folders = 200;
    std::mt19937 random(5);
    std::string bytes(1024, '\0');
    for (int i = 0; i < files; ++i) {
        for (auto& c : bytes) c = static_cast<char>('a' + random() % 26);
        const fs::path file =
            tree / (i % 2 ? "lang" : "base") / ("d" + std::to_string(i % folders)) / ("f" + std::to_string(i) + ".txt");
        if (i < 2 * folders) fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string q = "'" + root.string() + "'";
    Check(Shell("cat $(find " + q + "/tree -type f | head -1) >/dev/null; find " + q +
                "/tree -type f -print0 | xargs -0 cat >/dev/null"),
          "warming the page cache");

    double ours = 1e9, plain = 1e9;
    long peakKiB = 0;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(root / "server");
        const Outcome built = Spawn(
            {TARVEX_TOOL, "content", "build", tree.string(), "--version", "1.0.0", "-o", (root / "server").string()});
        Check(built, "tarvex content build");
        ours = std::min(ours, built.seconds);
        peakKiB = std::max(peakKiB, built.peakKiB);

        fs::remove_all(root / "copy1");
        fs::remove_all(root / "copy2");
        const Outcome reference =
            Shell("cd " + q + "/tree && find . -type f -print0 | xargs -0 md5sum >/dev/null && cp -r " + q + "/tree " +
                  q + "/copy1 && cp -r " + q + "/tree " + q + "/copy2");
        Check(reference, "md5sum and cp -r");
        plain = std::min(plain, reference.seconds);
    }
    std::printf(
        "content build of %d files of 1 KiB: ours %.2f s, md5sum + 2 x cp -r %.2f s: %.2fx the plain tools "
        "(goal: at most 1.2x)\n",
        files, ours, plain, ours / plain);
    std::printf("content build peak memory: %.1f MiB (goal: under 64 MiB)\n", static_cast<double>(peakKiB) / 1024.0);
    fs::remove_all(root);
    return 0;
}
