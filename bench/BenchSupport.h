#pragma once
// Shared by the benchmark programs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport {

// Keeps the least time per iteration of every benchmark over its repetitions (the least
// disturbed by other work on the machine), to print ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perIteration;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const double t = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, added] = perIteration.emplace(run.run_name.function_name, t);
            if (!added && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The least time per iteration of each benchmark of the run, by name.
using Times = std::map<std::string, double>;

// Runs the program's benchmarks through a RatioReporter, then hands the times to `report`, which
// prints what they mean (ratios against the reference measured in the same run).
template <class Report>
int RunAndReport(int argc, char** argv, Report report) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(static_cast<const Times&>(reporter.perIteration));
    benchmark::Shutdown();
    return 0;
}

// Prints "<what>: <ours> ms against <reference> ms: <ratio>x the reference (goal: at most
// <goal>x)" when both benchmarks ran.
inline void PrintRatio(const Times& t, const char* ours, const char* reference, const std::string& what, double goal) {
    const auto a = t.find(ours), b = t.find(reference);
    if (a == t.end() || b == t.end() || b->second <= 0) return;
    std::printf("%s: %.3f ms against %.3f ms: %.2fx the reference (goal: at most %gx)\n", what.c_str(), a->second * 1e3,
                b->second * 1e3, a->second / b->second, goal);
}

}  // namespace BenchSupport
