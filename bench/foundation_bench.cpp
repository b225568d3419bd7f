// The foundation's table reader and number formatter against the plainest code that does the
// same work, in the same run:
//   - a 20 MB delimited table of 8 integer columns read into OTable<std::string, int>, against
//     a memchr splitter with std::from_chars filling eight column vectors (goal: within 2x);
//   - 1M doubles written with "F2", against snprintf("%.2f") (goal: within 1.5x).
// The program prints each ratio, ours over the reference: below 1 means ours is faster.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "foundation/NumberText.h"
#include "foundation/OTable.h"

namespace {

constexpr int kColumns = 8;

// Built on the first call and kept for the whole run, so both table benchmarks parse identical
// bytes. Each of them calls this before its timed loop, which keeps generation out of the
// measurement. The fixed seed repeats the same text from run to run.
const std::string& TableText() {
    static const std::string text = [] {
        std::mt19937 random(7);
        std::string t = "id,hp,atk,def,spd,range,cost,level\n";
        // A row takes at most 56 bytes (eight values of up to 6 characters, seven commas, a
        // newline), so the loop ends just past 20 MiB and the 21 MiB reserved here are never
        // outgrown.
        t.reserve(21 << 20);
        while (t.size() < (20u << 20)) {
            for (int c = 0; c < kColumns; ++c) {
                if (c) t += ',';
                // Values run from -1000 to 198999, so signs and differing lengths are covered. The
                // id column is drawn the same way and its values repeat.
                t += std::to_string(static_cast<int>(random() % 200000) - 1000);
            }
            t += '\n';
        }
        return t;
    }();
    return text;
}

// One million values in [-1e6, 1e6) from a fixed seed, shared by both formatting benchmarks.
const std::vector<double>& Doubles() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        std::vector<double> v(1'000'000);
        for (auto& x : v) x = d(random);
        return v;
    }();
    return values;
}

void TableRead(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        // The table is built and destroyed inside the loop, so its allocations and their release
        // are part of the time.
        Tarvex::Collections::OTable<std::string, int> table(text, "\n", ",");
        benchmark::DoNotOptimize(table.RowCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TableRead)->Unit(benchmark::kMillisecond)->Repetitions(3);

void TableReadMemchrFromChars(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        // Relies on the text having a header line: the result is used without a null check.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', text.size()));
        std::vector<std::string> keys;
        for (const char* k = p; k < nl;) {
            const char* comma = static_cast<const char*>(std::memchr(k, ',', static_cast<size_t>(nl - k)));
            // The last field has no comma after it; ending it at the newline puts k at nl + 1,
            // which stops the loop.
            if (!comma) comma = nl;
            keys.emplace_back(k, comma);
            k = comma + 1;
        }
        std::vector<std::vector<int>> columns(keys.size());
        p = nl + 1;
        std::vector<int> row;
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!eol) eol = end;
            // Cleared rather than recreated, so after the first row no further allocation is
            // needed for rows of the same width.
            row.clear();
            for (const char* v = p; v < eol;) {
                const char* comma = static_cast<const char*>(std::memchr(v, ',', static_cast<size_t>(eol - v)));
                if (!comma) comma = eol;
                int value = 0;
                std::from_chars(v, comma, value);
                row.push_back(value);
                v = comma + 1;
            }
            // A row whose field count differs from the header's is dropped whole, which keeps all
            // columns the same length.
            if (row.size() == columns.size()) {
                for (size_t i = 0; i < row.size(); ++i) columns[i].push_back(row[i]);
            }
            p = eol + 1;
        }
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TableReadMemchrFromChars)->Unit(benchmark::kMillisecond)->Repetitions(3);

void FormatF2(benchmark::State& state) {
    const auto& values = Doubles();
    const Tarvex::Culture& culture = Tarvex::Culture::Invariant();
    std::string out;
    for (auto _ : state) {
        // Clearing keeps the capacity, so later iterations hardly pay for growing the string;
        // FormatSnprintf does the same.
        out.clear();
        for (double v : values) {
            Tarvex::AppendNumberText(out, v, "F2", culture);
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(FormatF2)->Unit(benchmark::kMillisecond)->Repetitions(3);

void FormatSnprintf(benchmark::State& state) {
    const auto& values = Doubles();
    std::string out;
    for (auto _ : state) {
        out.clear();
        char buf[64];
        for (double v : values) {
            const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
            // n is the length snprintf wanted, not what it stored. The longest value here,
            // "-1000000.00", has 11 characters, well within buf; a wider value range needs this
            // checked again.
            out.append(buf, static_cast<size_t>(n));
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(FormatSnprintf)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        // The names must match the benchmark functions exactly: PrintRatio prints nothing for a
        // name it can't find. A missed goal doesn't change the exit status.
        BenchSupport::PrintRatio(t, "TableRead", "TableReadMemchrFromChars",
                                 "20 MB table into OTable<std::string, int> against memchr + from_chars", 2.0);
        BenchSupport::PrintRatio(t, "FormatF2", "FormatSnprintf", "1M doubles with \"F2\" against snprintf", 1.5);
    });
}
