// The frame loop against a plain loop over std::function calls, in the same run.
//
// Reference: 10 000 std::function calls, each bumping a counter of its own.
// Engine: one frame with 10 000 behaviours whose Update bumps a counter of their own, and
// 10 000 routines waiting on the game clock (each loops over a wait of 1 to 3 s, so at 60
// frames a second about 80 of them resume per frame). A second engine case has every routine
// resume every 4th frame (0.04 s waits in 0.01 s frames), the cadence of a movie player, for a
// look at the cost of resumptions themselves.
// The program prints the ratio of each engine case to the reference.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {

constexpr int kCount = 10000;

class Counter : public Engine::Behaviour {
public:
    int64_t updates = 0;
    int64_t steps = 0;

protected:
    void Update() override { ++updates; }
};

Engine::Routine Waiting(Counter* counter, float seconds) {
    for (;;) {
        ++counter->steps;
        co_await Engine::WaitForSeconds{seconds};
    }
}

void PlainFunctionCalls(benchmark::State& state) {
    std::vector<int64_t> counters(kCount);
    std::vector<std::function<void()>> calls;
    calls.reserve(kCount);
    for (int i = 0; i < kCount; ++i) calls.emplace_back([c = &counters[i]] { ++*c; });
    for (auto _ : state) {
        for (auto& call : calls) call();
        benchmark::ClobberMemory();
    }
}

void SetUp(float (*waitOf)(int)) {
    Engine::ResetForTests();
    for (int i = 0; i < kCount; ++i) {
        auto counter = Engine::GameObject::Create("counter")->AddComponent<Counter>();
        counter->StartRoutine(Waiting(counter.Get(), waitOf(i)));
    }
}

void FrameWithWaitingRoutines(benchmark::State& state) {
    SetUp([](int i) { return 1.0f + static_cast<float>(i % 97) / 48.5f; });
    for (int i = 0; i < 240; ++i) Engine::StepFrame(1.0 / 60);  // past Start, waits spread out
    for (auto _ : state) Engine::StepFrame(1.0 / 60);
    Engine::ResetForTests();
}

// The same frame without the routines: the part of the behaviours.
void FrameWithBehavioursOnly(benchmark::State& state) {
    Engine::ResetForTests();
    for (int i = 0; i < kCount; ++i) Engine::GameObject::Create("counter")->AddComponent<Counter>();
    Engine::StepFrame(1.0 / 60);
    for (auto _ : state) Engine::StepFrame(1.0 / 60);
    Engine::ResetForTests();
}

void FrameWithRoutinesResumingEvery4thFrame(benchmark::State& state) {
    SetUp([](int) { return 0.04f; });
    Engine::StepFrames(10, 0.01);
    for (auto _ : state) Engine::StepFrame(0.01);
    Engine::ResetForTests();
}

BENCHMARK(PlainFunctionCalls)->Repetitions(5);
BENCHMARK(FrameWithWaitingRoutines)->Repetitions(5);
BENCHMARK(FrameWithBehavioursOnly)->Repetitions(5);
BENCHMARK(FrameWithRoutinesResumingEvery4thFrame)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        for (const char* name :
             {"FrameWithWaitingRoutines", "FrameWithBehavioursOnly", "FrameWithRoutinesResumingEvery4thFrame"})
            BenchSupport::PrintRatio(t, name, "PlainFunctionCalls",
                                     std::string(name) + ", per frame, against a plain loop of " +
                                         std::to_string(kCount) + " std::function calls",
                                     3);
    });
}
