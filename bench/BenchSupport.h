#pragma once
// Shared by the benchmark programs.

#include <benchmark/benchmark.h>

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

}  // namespace BenchSupport
