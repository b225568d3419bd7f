// The content update against the plainest tools that do the same job, in one run:
//   (a) a normal update from nginx (tarvex update: list fetches, downloads, MD5 checks,
//       install, end step) of 1 000 files of 16 KiB and of 20 000 files of 256 bytes, against
//       two references fetching the same URLs one after another: a libcurl loop on one reused
//       easy handle writing each file to disk (the sequential floor, bench/libcurl_loop.cpp:
//       a program of its own, started and timed from the shell as the tool is, so that both
//       sides pay a process start; goal ours/loop 1.1 at most, and the ratio against the loop's
//       own time is printed beside it) and one curl process (ours must stay ahead: below 1);
//       and the share of the end step (from the first install message to the exit; goal a
//       tenth of the whole at most);
//   (b) GetUpdateDatas over remote and installed lists of 100 000 rows against splitting the
//       same texts into an std::unordered_map; time ratio (goal within 2);
//   (c) the peak resident memory of tarvex update of one 1 GiB file (goal under 64 MiB);
//   (d) the peak resident memory of tarvex update against the length of its list: updates of
//       10 000 and 100 000 small files, the growth per row (goal under 64 MiB at 100 000 rows).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "NginxServer.h"
#include "engine/Engine.h"
#include "engine/core/Application.h"
#include "resources/NResBase.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateData.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZList.h"
#include "zutil/ZlibCompress.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs a command (through the shell); its peak resident memory in KiB through *peakKiB.
// posix_spawn starts the child without a copy of this process's memory, so the peak is the
// command's own. Exit status or -1.
int Run(const std::string& command, long* peakKiB = nullptr) {
    pid_t pid = 0;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (peakKiB) *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A content set of one version and one part, laid out for the normal update, with its lists.
struct ContentSet {
    fs::path root;
    std::string list;
};

ContentSet MakeSet(const fs::path& root, int files, size_t size) {
    ContentSet set{root, {}};
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (int i = 0; i < files; ++i) {
        for (auto& c : bytes) c = static_cast<char>(random());
        const std::string path = "ab/f" + std::to_string(i) + ".ab";
        WriteFile(root / "2.0.0" / "base" / path, bytes);
        set.list += "base|" + path + "|" + QX::ZEncrypt::MD5(bytes) + "|" + std::to_string(size) + "\r\n";
    }
    WriteFile(root / "2.0.0" / "verData.txt", set.list);
    WriteFile(root / "2.0.0" / "verPart.txt", "base:True");
    return set;
}

// Runs a command through the shell with its standard output read line by line: the seconds
// from the start to the first line that begins with prefix (or to the end when none does), and
// to the end; the last line through *lastLine. Exit status or -1.
int RunTimed(const std::string& command, const std::string& prefix, double& toPrefix, double& total,
             std::string* lastLine = nullptr) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    toPrefix = -1;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        if (toPrefix < 0 && std::string_view(line).starts_with(prefix)) toPrefix = Seconds(start);
        if (lastLine) *lastLine = line;
    }
    const int status = pclose(pipe);
    total = Seconds(start);
    if (toPrefix < 0) toPrefix = total;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each figure is the best of `rounds` rounds, in which the three take turns.
void NormalUpdate(const fs::path& work, int files, size_t size, int rounds) {
    fs::remove_all(work / "server");
    auto set = MakeSet(work / "server", files, size);
    TestSupport::NginxServer nginx(set.root);
    const std::string client = (work / "client").string();

    std::string config, urls;
    for (int i = 0; i < files; ++i) {
        const std::string url = nginx.Url("2.0.0/base/ab/f" + std::to_string(i) + ".ab");
        urls += url + "\n";
        config += "url = \"" + url + "\"\noutput = \"" + (work / "curl" / ("f" + std::to_string(i) + ".ab")).string() +
                  "\"\n";
    }
    WriteFile(work / "curl.cfg", config);
    WriteFile(work / "urls.txt", urls);

    double ours = 1e100, curl = 1e100, loop = 1e100, loopItself = 1e100, endStep = 0;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(work / "client");
        fs::create_directories(work / "client/StreamingAssets");
        double toEnd = 0, total = 0;
        const int status =
            RunTimed(std::string(TARVEX_TOOL) + " update --server " + nginx.Url() + " --version 2.0.0 --persistent " +
                         client + "/PersistentData --streaming " + client + "/StreamingAssets 2>/dev/null",
                     "installing the files", toEnd, total);
        if (status != 0) std::printf("tarvex update failed (%d)\n", status);
        if (total < ours) {
            ours = total;
            endStep = total - toEnd;
        }

        fs::remove_all(work / "curl");
        const auto start = Clock::now();
        Run("curl -s --create-dirs -K " + (work / "curl.cfg").string());
        curl = std::min(curl, Seconds(start));

        fs::remove_all(work / "loop");
        std::string printed;
        double unused = 0, once = 0;
        if (RunTimed(std::string(LIBCURL_LOOP) + " " + (work / "urls.txt").string() + " " + (work / "loop").string(),
                     "", unused, once, &printed) != 0) {
            std::printf("libcurl loop failed\n");
            continue;
        }
        loop = std::min(loop, once);
        loopItself = std::min(loopItself, std::stod(printed));
    }
    std::printf(
        "normal update: %d files of %zu bytes, tarvex update %.0f ms (end step %.0f ms, %.2f of it), libcurl loop "
        "program %.0f ms (its loop alone %.0f ms), curl %.0f ms, ratio ours/loop program time = %.2f (goal <= 1.1; "
        "against its loop alone %.2f), ours/curl = %.2f (goal < 1; end step <= 0.10)\n",
        files, size, ours * 1e3, endStep * 1e3, endStep / ours, loop * 1e3, loopItself * 1e3, curl * 1e3, ours / loop,
        ours / loopItself, ours / curl);
}

void CompareLists(const fs::path& work) {
    constexpr int rows = 100'000;
    std::string remote, installed;
    for (int i = 0; i < rows; ++i) {
        char key[33];
        std::snprintf(key, sizeof key, "%032x", i * 2654435761u);
        const std::string path = "ab/war/unit_" + std::to_string(i) + ".ab";
        remote += "base|" + path + "|" + key + "|" + std::to_string(1000 + i) + "\r\n";
        if (i % 10 == 0) key[0] = key[0] == 'f' ? '0' : 'f';  // one in ten differs
        installed += "base|" + path + "|" + key + "|" + std::to_string(1000 + i) + "\r\n";
    }
    Engine::TestScope engine;
    Engine::ScopedLogCapture quiet;
    Engine::Application::Configure(Engine::ApplicationSettings::Under((work / "lists").string()));
    QX::UseApplicationFolders();
    auto listBytes = QX::ZlibCompress::CompressBytes(
        QX::BytesView(reinterpret_cast<const std::uint8_t*>(installed.data()), installed.size()));
    QX::ZFile::CreateFile(listBytes, Engine::Application::persistentDataPath() + "/verDataNew.bytes");

    double ours = 1e100, ref = 1e100;
    size_t fetched = 0, differing = 0;
    for (int round = 0; round < 7; ++round) {  // ours and the reference take turns
        auto start = Clock::now();
        QX::NUpdate::Init();
        QX::NUpdate::_data->AddDataItem_Up(remote, "2.0.0", {});
        bool done = false;
        QX::NUpdate::_data->GetUpdateDatas([&] { done = true; });
        while (!done) Engine::StepFrame(0.016);
        ours = std::min(ours, Seconds(start));
        fetched = QX::NUpdate::_data->_data.size();

        start = Clock::now();
        auto bytes = QX::ZFile::GetFileBytes(Engine::Application::persistentDataPath() + "/verDataNew.bytes");
        auto text = QX::ZlibCompress::DecompressBytes(*bytes);
        std::unordered_map<std::string, std::string> local;
        for (const auto& row : QX::ZList::ToArrayList(std::string(text->begin(), text->end()), "\r\n", "|"))
            local.emplace(row[1], row[2]);
        differing = 0;
        for (const auto& row : QX::ZList::ToArrayList(remote, "\r\n", "|")) {
            auto it = local.find(row[1]);
            if (it == local.end() || it->second != row[2]) ++differing;
        }
        ref = std::min(ref, Seconds(start));
    }
    std::printf(
        "GetUpdateDatas: %d rows each, ours %.1f ms, split into unordered_map %.1f ms, ratio ours/reference = %.2f "
        "(goal <= 2); %zu and %zu to fetch\n",
        rows, ours * 1e3, ref * 1e3, ours / ref, fetched, differing);
}

void BigFile(const fs::path& work) {
    const size_t size = size_t(1) << 30;
    const fs::path server = work / "big";
    fs::create_directories(server / "2.0.0/base/ab");
    {
        // A 1 GiB file of repeating pseudo-random blocks, and its list row.
        std::ofstream out(server / "2.0.0/base/ab/big.ab", std::ios::binary);
        std::string block(1 << 20, '\0');
        std::mt19937 random(11);
        for (auto& c : block) c = static_cast<char>(random());
        for (size_t done = 0; done < size; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    auto key = QX::ZEncrypt::MD5File((server / "2.0.0/base/ab/big.ab").string());
    WriteFile(server / "2.0.0/verData.txt", "base|ab/big.ab|" + *key + "|" + std::to_string(size) + "\r\n");
    WriteFile(server / "2.0.0/verPart.txt", "base:True");
    TestSupport::NginxServer nginx(server);
    const std::string client = (work / "bigclient").string();
    fs::create_directories(client + "/StreamingAssets");
    long peak = 0;
    auto start = Clock::now();
    const int status =
        Run(std::string(TARVEX_TOOL) + " update --server " + nginx.Url() + " --version 2.0.0 --persistent " + client +
                "/PersistentData --streaming " + client + "/StreamingAssets >/dev/null 2>&1",
            &peak);
    std::printf("1 GiB update: status %d, %.1f s, peak resident %.1f MiB (goal < 64 MiB)\n", status, Seconds(start),
                static_cast<double>(peak) / 1024.0);
    // Gone at once, so the kernel drops their 2 GiB of unwritten pages instead of writing them
    // out while the timed rows run.
    fs::remove_all(server);
    fs::remove_all(client);
}

void MemoryByRows(const fs::path& work) {
    long peaks[2] = {};
    const int rows[2] = {10'000, 100'000};
    for (int i = 0; i < 2; ++i) {
        fs::remove_all(work / "rows");
        TestSupport::NginxServer nginx(MakeSet(work / "rows", rows[i], 16).root);
        const std::string client = (work / "rowsclient").string();
        fs::remove_all(client);
        fs::create_directories(client + "/StreamingAssets");
        const int status =
            Run(std::string(TARVEX_TOOL) + " update --server " + nginx.Url() + " --version 2.0.0 --persistent " +
                    client + "/PersistentData --streaming " + client + "/StreamingAssets >/dev/null 2>&1",
                &peaks[i]);
        if (status != 0) std::printf("tarvex update of %d rows failed (%d)\n", rows[i], status);
        fs::remove_all(client);
    }
    fs::remove_all(work / "rows");
    const double perRow = static_cast<double>(peaks[1] - peaks[0]) * 1024.0 / (rows[1] - rows[0]);
    std::printf(
        "update by list length: peak resident %.1f MiB at %d rows, %.1f MiB at %d rows, %.0f bytes per row "
        "(goal < 64 MiB at %d rows)\n",
        static_cast<double>(peaks[0]) / 1024.0, rows[0], static_cast<double>(peaks[1]) / 1024.0, rows[1], perRow,
        rows[1]);
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("tarvex-update-bench-" + std::to_string(getpid()));
    // First, while this process is still small: the kernel counts the memory of the process that
    // starts a program into that program's peak, so a big bench process would hide the figure.
    // TARVEX_BENCH_NORMAL_ONLY: the normal update's two rows alone, for work on the download path.
    const bool normalOnly = getenv("TARVEX_BENCH_NORMAL_ONLY") != nullptr;
    if (!getenv("TARVEX_BENCH_QUICK") && !normalOnly) BigFile(work);
    if (!normalOnly) MemoryByRows(work);
    NormalUpdate(work, 1000, 16 * 1024, 15);  // a fifth of a second a run: more rounds, a steadier best
    NormalUpdate(work, 20000, 256, 5);
    if (!normalOnly) CompareLists(work);
    fs::remove_all(work);
}
