// Downloads through Engine::HttpClient against the curl command, from one nginx on loopback in
// the same run: one 64 MiB file, and 200 files of 16 KiB one after another (by one client with
// the blocking form, and by a new client per file started from the previous one's completion
// handler, as the update's download queue does; curl as one process fetching the 200 URLs).
// Prints the throughput ratio ours/curl for each.
//
// curl is timed twice: the transfer time curl reports itself (-w %{time_total}), which leaves
// out its start-up and is the reference of each ratio, and the whole process, as a caller of
// the command would see it, printed beside it.
//
// The files are written to a RAM-backed folder (/dev/shm) when there is one: both sides write
// the same files, and disk write-back would only add noise to the difference between them.
// Unless told otherwise, the benchmarks run as five repetitions in random interleaving, so that
// a slow phase of the machine hits both sides alike.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "NginxServer.h"
#include "engine/net/HttpClient.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t BigSize = 64u * 1024 * 1024;
constexpr size_t SmallSize = 16u * 1024;
constexpr int SmallCount = 200;

struct Setup {
    fs::path folder;
    fs::path www;
    fs::path out;
    std::unique_ptr<TestSupport::NginxServer> nginx;
    fs::path curlList;  // a curl config: url/output pairs for the 200 small files

    std::string SmallName(int i) const {
        char name[32];
        std::snprintf(name, sizeof name, "small/%03d.bin", i);
        return name;
    }
};
Setup* setup = nullptr;

// The seconds of every iteration, per measurement, over every run of a benchmark. The ratios
// use medians: a burst of other work on the machine moves a mean, hardly a median.
struct Totals {
    std::vector<double> samples;
    double Median() {
        if (samples.empty()) return 0;
        std::sort(samples.begin(), samples.end());
        const size_t n = samples.size();
        return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    }
};
std::map<std::string, Totals> totals;

void WriteBytes(const fs::path& path, size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs curl with args, its standard output into a file; returns the seconds curl says its
// transfers took (the sum of its -w "%{time_total}" lines).
double RunCurl(std::vector<std::string> args) {
    const fs::path report = setup->folder / "curl-report.txt";
    args.insert(args.begin(), {"curl", "-s", "-w", "%{time_total}\\n"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start curl");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    std::istringstream lines(ReadAll(report));
    double sum = 0;
    for (double seconds; lines >> seconds;) sum += seconds;
    return sum;
}

void Record(const std::string& name, double seconds) { totals[name].samples.push_back(seconds); }

void Check(const Engine::HttpResult& result, benchmark::State& state) {
    if (!result.ok) state.SkipWithError(("download failed: " + result.error).c_str());
}

void BM_Big_Client(benchmark::State& state) {
    const std::string url = setup->nginx->Url("big.bin");
    for (auto _ : state) {
        const auto start = Clock::now();
        Engine::HttpClient client;
        Check(client.DownloadFileBlocking(url, setup->out / "big.bin"), state);
        Record("big/client", std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigSize));
}

void BM_Big_Curl(benchmark::State& state) {
    const std::string url = setup->nginx->Url("big.bin");
    const std::string file = (setup->out / "big.bin").string();
    for (auto _ : state) {
        const auto start = Clock::now();
        const double own = RunCurl({"-o", file, url});
        Record("big/curl", std::chrono::duration<double>(Clock::now() - start).count());
        Record("big/curl-own", own);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BigSize));
}

void BM_Small_OneClient(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        Engine::HttpClient client;
        for (int i = 0; i < SmallCount; ++i) {
            const std::string name = setup->SmallName(i);
            Check(client.DownloadFileBlocking(setup->nginx->Url(name), setup->out / name), state);
        }
        Record("small/one client", std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SmallSize * SmallCount));
}

// The download queue's pattern: a new client per file, with progress and completion handlers;
// each completion releases its client and starts the next file from the notification thread.
struct Chain {
    std::mutex mutex;  // guards every field below
    std::condition_variable finished;
    std::unique_ptr<Engine::HttpClient> client;
    int64_t received = 0;  // of the current file, as a progress display would keep it
    int done = 0;
    std::string error;

    void Start(int i) {
        auto next = std::make_unique<Engine::HttpClient>();
        next->OnProgress = [this](int64_t bytes, int64_t) {
            std::lock_guard lock(mutex);
            received = bytes;
        };
        next->OnCompleted = [this, i](const Engine::HttpResult& result) {
            std::unique_ptr<Engine::HttpClient> ended;
            {
                std::lock_guard lock(mutex);
                ended = std::move(client);
                received = 0;
                ++done;
                if (!result.ok) error = result.error;
                if (i + 1 == SmallCount || !result.ok) {
                    finished.notify_all();
                    return;  // ended goes with the lock released
                }
            }
            ended.reset();
            Start(i + 1);
        };
        const std::string name = setup->SmallName(i);
        std::lock_guard lock(mutex);
        client = std::move(next);
        client->DownloadFileAsync(setup->nginx->Url(name), setup->out / name);
    }
};

void BM_Small_ClientPerFile(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        Chain chain;
        chain.Start(0);
        std::unique_lock lock(chain.mutex);
        chain.finished.wait(lock, [&] { return chain.done == SmallCount || !chain.error.empty(); });
        Record("small/client per file", std::chrono::duration<double>(Clock::now() - start).count());
        if (!chain.error.empty()) state.SkipWithError(("download failed: " + chain.error).c_str());
        lock.unlock();
        chain.client.reset();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SmallSize * SmallCount));
}

void BM_Small_Curl(benchmark::State& state) {
    const std::string list = setup->curlList.string();
    for (auto _ : state) {
        const auto start = Clock::now();
        const double own = RunCurl({"-K", list});
        Record("small/curl", std::chrono::duration<double>(Clock::now() - start).count());
        Record("small/curl-own", own);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SmallSize * SmallCount));
}

BENCHMARK(BM_Big_Client)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Big_Curl)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_OneClient)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_ClientPerFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small_Curl)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ours against curl's own transfer time (the goal's reference), and against the whole curl
// process (its start-up included) for a look.
void PrintRatio(const char* title, const std::string& ours, const std::string& curl, double bytes) {
    const double oursSeconds = totals[ours].Median();
    const double ownSeconds = totals[curl + "-own"].Median();
    const double processSeconds = totals[curl].Median();
    if (oursSeconds <= 0 || ownSeconds <= 0 || processSeconds <= 0) return;
    const double mib = bytes / (1024.0 * 1024.0);
    std::printf(
        "%-38s %8.1f MiB/s   curl's transfer %8.1f MiB/s   ours/curl %.2f   "
        "(curl's whole process %8.1f MiB/s: ours/process %.2f)\n",
        title, mib / oursSeconds, mib / ownSeconds, ownSeconds / oursSeconds, mib / processSeconds,
        processSeconds / oursSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) chosen = chosen || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
    if (!chosen) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    argc = count;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Setup state;
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "tarvex-http-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    state.folder = pattern;
    state.www = state.folder / "www";
    state.out = state.folder / "out";
    fs::create_directories(state.out / "small");
    WriteBytes(state.www / "big.bin", BigSize, 1);
    std::ofstream list(state.folder / "small.curl");
    for (int i = 0; i < SmallCount; ++i) {
        WriteBytes(state.www / state.SmallName(i), SmallSize, 100 + i);
    }
    state.nginx = std::make_unique<TestSupport::NginxServer>(state.www);
    for (int i = 0; i < SmallCount; ++i) {
        list << "url = \"" << state.nginx->Url(state.SmallName(i)) << "\"\n"
             << "output = \"" << (state.out / state.SmallName(i)).string() << "\"\n";
    }
    list.close();
    state.curlList = state.folder / "small.curl";
    setup = &state;
    std::printf("files in %s\n", state.folder.c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf(
        "\nThroughput from the median iteration, HttpClient against the transfer time curl reports "
        "(goal: ours/curl >= 0.9)\n");
    PrintRatio("64 MiB file", "big/client", "big/curl", BigSize);
    PrintRatio("200 x 16 KiB, one client, blocking", "small/one client", "small/curl", SmallSize * SmallCount);
    PrintRatio("200 x 16 KiB, client per file, async", "small/client per file", "small/curl", SmallSize * SmallCount);

    setup = nullptr;
    state.nginx.reset();
    std::error_code ignored;
    fs::remove_all(state.folder, ignored);
    return 0;
}
