// MD5 and zlib of the utility library against the md5sum and gzip commands on the same bytes.
// Google Benchmark runs the in-process cases first; main then times the whole-file
// comparisons (best of 5 for MD5, 3 for zlib, after a warm-up that puts the input file in the
// page cache) and prints one ratio per capability: above 1 means ours is faster. The MD5 of a
// file reads the file on both sides (ZEncrypt::MD5File as the update calls it, md5sum started
// directly, without a shell); the whole-file read (ZFile::GetFileBytes) is held against one
// read of the file into a fresh page-aligned buffer of its size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"
#include "zutil/ZlibCompress.h"

// The inputs come from fixed seeds, so each run measures the same bytes, and they are built before
// any timing starts. Each whole-file comparison writes its input into a folder that main creates,
// touches it once untimed, then passes the work to BestSeconds as lambdas that leave their results
// in captured variables. Those results are checked before any rate is printed, and a mismatch or a
// failed command ends the process with status 1. Rates are bytes over seconds, while ratios divide
// the other side's seconds by ours.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Every MB in the printed rates is 1048576 bytes, so the 256 MiB input counts as 256.
constexpr double kMiB = 1024.0 * 1024.0;

// Fills the buffer eight bytes at a time from a generator with a fixed seed. A tail of size % 8
// bytes is not written by the loop; the sizes used here (64, 4096, 16 MiB, 256 MiB) are all
// multiples of 8.
QX::Bytes RandomBytes(size_t size) {
    std::mt19937_64 random(42);
    QX::Bytes bytes(size);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// Log-like lines: timestamps, levels, a few dozen words and paths, numbers. Fixed seed.
QX::Bytes LogText(size_t size) {
    static const char* levels[] = {"INFO", "INFO", "INFO", "WARN", "ERROR", "DEBUG"};
    static const char* words[] = {"load",    "bundle", "texture", "material", "from",  "cache",    "miss",
                                  "hit",     "update", "version", "download", "bytes", "finished", "started",
                                  "request", "scene",  "sprite",  "shader",   "queue", "worker"};
    static const char* folders[] = {"ab/war/", "ab/ui/", "ab/effects/", "config/", "lang/"};
    std::mt19937 random(2024);
    std::string text;
    // The loop's last line may run past size, but a line stays well below 256 characters, so the
    // string never has to grow.
    text.reserve(size + 256);
    char line[256];
    long ms = 0;
    while (text.size() < size) {
        ms += random() % 900;
        // Splits the running milliseconds into clock fields, with days wrapping after 28. For
        // example ms = 90061001 prints as 2025-03-02 01:01:01.001.
        int n = std::snprintf(line, sizeof line, "2025-03-%02ld %02ld:%02ld:%02ld.%03ld [%s] ", 1 + ms / 86400000 % 28,
                              ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, levels[random() % 6]);
        text.append(line, static_cast<size_t>(n));
        // Two to nine words per line.
        for (int w = 2 + static_cast<int>(random() % 8); w > 0; --w) {
            text += words[random() % 20];
            text += ' ';
        }
        // Drawn in two declarators, which run in order. As arguments of one call their order would
        // be unspecified, and the text could differ between compilers.
        unsigned item = random() % 5000, took = random() % 2000;
        n = std::snprintf(line, sizeof line, "%sitem_%u.ab %u ms\n", folders[random() % 5], item, took);
        text.append(line, static_cast<size_t>(n));
    }
    // Cuts the overshoot, so the text has exactly size bytes and may end in the middle of a line.
    text.resize(size);
    return QX::Bytes(text.begin(), text.end());
}

// Keeps the shortest round, since interference from the rest of the system mostly adds time. With
// zero rounds the result would be the 1e300 start value.
double BestSeconds(const std::function<void()>& run, int rounds = 3) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A nonzero result covers both a shell that could not start and a command that reported failure.
void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Runs the program with its arguments, standard output to /dev/null, without a shell.
void Spawn(std::vector<std::string> args) {
    // The pointers refer into args, which is taken by value and not changed afterwards, so they
    // stay valid through the spawn. The list must end in a null pointer, and args needs at least
    // the program name.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH for the program and passes on this process's environment. Errors come back as
    // the return value.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: waitpid runs only when a child was started, and the exit status is read
    // only after a normal exit is confirmed.
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::exit(1);
    }
}

// The file's bytes with one read into a fresh page-aligned buffer of its size.
size_t ReadIntoAlignedBuffer(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(file.c_str());
        std::exit(1);
    }
    const auto size = static_cast<size_t>(st.st_size);
    // Memory from the aligned operator new must be released with the same alignment, hence the
    // custom deleter.
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> buffer(
        static_cast<std::uint8_t*>(::operator new (size, std::align_val_t{4096})),
        [](std::uint8_t* p) { ::operator delete (p, std::align_val_t{4096}); });
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so the loop continues from where the last one
    // stopped.
    while (got < size) {
        const ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
    return got;
}

// Gives the command's standard output, newlines included, or an empty string when the pipe cannot
// be opened.
std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The data is built outside the loop, so only the hashing is timed.
void BM_MD5(benchmark::State& state) {
    QX::Bytes data = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(QX::ZEncrypt::MD5(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(64)->Arg(4096)->Arg(16 << 20);

// One iteration compresses and decompresses, yet counts the uncompressed size once, so the rate is
// that of the full round trip.
void BM_ZlibRoundTrip(benchmark::State& state) {
    QX::Bytes data = LogText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QX::ZlibCompress::DecompressBytes(QX::ZlibCompress::CompressBytes(data)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibRoundTrip)->Arg(4096)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void CompareMd5(const std::filesystem::path& folder) {
    const QX::Bytes data = RandomBytes(256u << 20);
    const std::string file = (folder / "md5.bin").string();
    QX::ZFile::CreateFile(data, file);
    Spawn({"md5sum", file});  // warm-up: the file is now in the page cache

    std::optional<std::string> ours;
    double oursSeconds = BestSeconds([&] { ours = QX::ZEncrypt::MD5File(file); }, 5);
    double theirSeconds = BestSeconds([&] { Spawn({"md5sum", file}); }, 5);
    // The digest must match both md5sum's, whose output starts with 32 hex digits, and that of the
    // bytes in memory. Testing ours first keeps an empty optional from being dereferenced.
    if (!ours || ShellOutput("md5sum " + file).substr(0, 32) != *ours || QX::ZEncrypt::MD5(data) != *ours) {
        std::fprintf(stderr, "md5: digests differ\n");
        std::exit(1);
    }
    const double mb = static_cast<double>(data.size()) / kMiB;
    // With 0.4 s for ours and 0.5 s for md5sum this prints 640 and 512 MB/s and a ratio of 1.25.
    std::printf("md5 of a file: ours %.0f MB/s, md5sum %.0f MB/s, ratio ours/md5sum = %.2f (goal: at least 1)\n",
                mb / oursSeconds, mb / theirSeconds, theirSeconds / oursSeconds);

    std::optional<QX::Bytes> bytes;
    double readSeconds = BestSeconds([&] { bytes = QX::ZFile::GetFileBytes(file); }, 5);
    // An empty optional compares unequal to data, so a failed read ends here too.
    if (bytes != data) {
        std::fprintf(stderr, "GetFileBytes: the bytes differ\n");
        std::exit(1);
    }
    // Drops our copy of the file before the plain read is timed.
    bytes.reset();
    double plainSeconds = BestSeconds([&] { ReadIntoAlignedBuffer(file); }, 5);
    std::printf(
        "whole-file read: GetFileBytes %.0f MB/s, one read into a fresh aligned buffer %.0f MB/s, "
        "ratio ours/read = %.2f\n",
        mb / readSeconds, mb / plainSeconds, plainSeconds / readSeconds);
}

// Our side works from memory to memory, while the gzip timings also include starting a shell and
// the process and reading the file.
void CompareZlib(const std::filesystem::path& folder) {
    const QX::Bytes data = LogText(64u << 20);
    const std::string file = (folder / "log.txt").string(), packedFile = (folder / "log.txt.gz").string();
    QX::ZFile::CreateFile(data, file);
    Shell("cat " + file + " > /dev/null");  // warm-up

    QX::Bytes packed;
    double oursCompress = BestSeconds([&] { packed = QX::ZlibCompress::CompressBytes(data); });
    std::optional<QX::Bytes> unpacked;
    // Unpacks what the last compression round left in packed, so it has to follow that step.
    double oursDecompress = BestSeconds([&] { unpacked = QX::ZlibCompress::DecompressBytes(packed); });
    if (unpacked != data) {
        std::fprintf(stderr, "zlib: round trip differs\n");
        std::exit(1);
    }
    // Leaves packedFile behind, which the decompression below reads and whose size is printed, so
    // this must run first.
    double gzipCompress = BestSeconds([&] { Shell("gzip -6 -c " + file + " > " + packedFile); });
    double gzipDecompress = BestSeconds([&] { Shell("gzip -d -c " + packedFile + " > /dev/null"); });

    double mb = data.size() / kMiB;
    auto rate = [mb](double seconds) { return mb / seconds; };
    std::printf("zlib compress: ours %.0f MB/s (%zu bytes), gzip -6 %.0f MB/s (%ju bytes), ratio = %.2f\n",
                rate(oursCompress), packed.size(), rate(gzipCompress),
                static_cast<std::uintmax_t>(std::filesystem::file_size(packedFile)), gzipCompress / oursCompress);
    std::printf("zlib decompress: ours %.0f MB/s, gzip -d %.0f MB/s, ratio = %.2f\n", rate(oursDecompress),
                rate(gzipDecompress), gzipDecompress / oursDecompress);
    // Adds the best times of both directions. With 1.5 s + 0.5 s for ours and 3 s + 1 s for gzip,
    // 64 MiB gives 32 and 16 MB/s, ratio 2.00.
    std::printf("zlib round trip: ours %.0f MB/s, gzip %.0f MB/s, ratio ours/gzip = %.2f\n",
                rate(oursCompress + oursDecompress), rate(gzipCompress + gzipDecompress),
                (gzipCompress + gzipDecompress) / (oursCompress + oursDecompress));
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv; whatever is left over makes the next check return
    // 1 before any file is written.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The process id in the name keeps runs at the same time out of each other's files.
    auto folder = std::filesystem::temp_directory_path() / ("zutil_bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CompareMd5(folder);
    CompareZlib(folder);
    std::filesystem::remove_all(folder);
    return 0;
}
