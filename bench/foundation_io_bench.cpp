// The binary buffer and the text files against their outside references, in the same run:
// packing and unpacking 1M mixed values (ints, floats, strings, rows) against a hand loop of
// memcpy and byte swaps writing the same bytes; reading a 50 MB UTF-16 text file with
// encoding detection against reading it (its size from fstat, then one read, as ours reads it)
// and converting it with iconv. main prints each ratio
// (ours / reference: below 1 means ours is faster).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "foundation/OByte.h"
#include "foundation/OTextFile.h"
#include "foundation/TextEncoding.h"

namespace {

using Tarvex::Collections::OByte;
using Tarvex::Collections::ORow;

constexpr int kRecords = 250'000;  // four values each
const char* const kNames[] = {"archer", "knight", "catapult", "scout", "战士", "弓箭手", "mage", "healer"};

void BM_OBytePackUnpack(benchmark::State& state) {
    for (auto _ : state) {
        OByte b;
        for (int i = 0; i < kRecords; ++i) {
            b.Append(std::int32_t{i});
            b.Append(static_cast<float>(i) * 0.5f);
            b.Append(kNames[i & 7]);
            b.Append(ORow<std::int32_t, float>(i, static_cast<float>(i) * 2));
        }
        b.AppendEnd();
        std::int64_t sum = 0;
        for (int i = 0; i < kRecords; ++i) {
            sum += b.PopInt();
            sum += static_cast<std::int64_t>(b.PopFloat());
            sum += static_cast<std::int64_t>(b.PopString().size());
            sum += b.PopRowIF().V1;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_OBytePackUnpack)->Unit(benchmark::kMillisecond);

// The same bytes by hand: a growing vector, memcpy and byte swaps, strings under 128 bytes.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    v = __builtin_bswap32(v);
    const std::size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}
std::uint32_t GetU32(const std::uint8_t*& p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return __builtin_bswap32(v);
}

void BM_HandLoopPackUnpack(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < kRecords; ++i) {
            PutU32(out, static_cast<std::uint32_t>(i));
            float f = static_cast<float>(i) * 0.5f;
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            PutU32(out, bits);
            const std::size_t n = std::strlen(kNames[i & 7]);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), kNames[i & 7], kNames[i & 7] + n);
            PutU32(out, static_cast<std::uint32_t>(i));
            f = static_cast<float>(i) * 2;
            std::memcpy(&bits, &f, 4);
            PutU32(out, bits);
        }
        const std::vector<std::uint8_t> data = out;  // the buffer's AppendEnd copies too
        const std::uint8_t* p = data.data();
        std::int64_t sum = 0;
        for (int i = 0; i < kRecords; ++i) {
            sum += static_cast<std::int32_t>(GetU32(p));
            std::uint32_t bits = GetU32(p);
            float f;
            std::memcpy(&f, &bits, 4);
            sum += static_cast<std::int64_t>(f);
            const std::size_t n = *p++;
            std::string s(reinterpret_cast<const char*>(p), n);
            p += n;
            sum += static_cast<std::int64_t>(s.size());
            sum += static_cast<std::int32_t>(GetU32(p));
            bits = GetU32(p);
            std::memcpy(&f, &bits, 4);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HandLoopPackUnpack)->Unit(benchmark::kMillisecond);

// A 50 MB UTF-16 little-endian file with its mark: lines of ASCII and Chinese text.
const std::string& Utf16File() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "tarvex-bench-utf16.txt").string();
        std::string text;
        const std::string line = "unit_042,Archer 弓箭手,hp=120,range=6.5,描述：远程攻击单位\r\n";
        while (text.size() < 28u << 20) text += line;
        Tarvex::IO::OTextFile::Write(file, text, Tarvex::IO::TextEncoding::UTF16LE());
        return file;
    }();
    return path;
}

void BM_OTextFileReadUtf16(benchmark::State& state) {
    const std::string& file = Utf16File();
    for (auto _ : state) benchmark::DoNotOptimize(Tarvex::IO::OTextFile::ReadToEnd(file));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_OTextFileReadUtf16)->Unit(benchmark::kMillisecond);

// The file's bytes as ours reads them: its size from fstat, then one read into a buffer of it.
std::string ReadWithOneRead(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(file.c_str());
        std::exit(1);
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

void BM_ReadAndIconvUtf16(benchmark::State& state) {
    const std::string& file = Utf16File();
    for (auto _ : state) {
        std::string bytes = ReadWithOneRead(file);
        iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
        std::string out(bytes.size() * 3 / 2 + 16, '\0');
        char* src = bytes.data() + 2;  // after the mark
        std::size_t srcLeft = bytes.size() - 2;
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        iconv_close(cd);
        out.resize(out.size() - dstLeft);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_ReadAndIconvUtf16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int status = BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        BenchSupport::PrintRatio(t, "BM_OBytePackUnpack", "BM_HandLoopPackUnpack",
                                 "binary buffer, 1M mixed values packed and unpacked, against memcpy + byte swaps",
                                 2.0);
        BenchSupport::PrintRatio(t, "BM_OTextFileReadUtf16", "BM_ReadAndIconvUtf16",
                                 "50 MB UTF-16 file read with detection against read + iconv", 1.5);
    });
    std::filesystem::remove(Utf16File());
    return status;
}
