// The frame loop against a plain loop over std::function calls, in the same run.
//
// Reference: 10 000 std::function calls, each bumping a counter of its own.
// Engine: one frame with 10 000 behaviours whose Update bumps a counter of their own, and
// 10 000 routines waiting on the game clock (each loops over a wait of 1 to 3 s, so at 60
// frames a second about 80 of them resume per frame). A second engine case has every routine
// resume every 4th frame (0.04 s waits in 0.01 s frames), the cadence of a movie player, for a
// look at the cost of resumptions themselves; its reference is a hand-written frame loop that
// makes the same 10 000 std::function calls and resumes the same coroutines (a body bumping a
// counter, then suspending) on every 4th frame, with no scheduler in between.
// The program prints the ratio of each engine case to its reference.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <coroutine>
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

// A bare coroutine, resumed by hand: each resumption bumps its counter and suspends again.
struct BareStep {
    struct promise_type {
        BareStep get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { throw; }
    };
    std::coroutine_handle<promise_type> handle;
};

BareStep BareWaiting(int64_t* steps) {
    for (;;) {
        ++*steps;
        co_await std::suspend_always{};
    }
}

// The reference of the 4th-frame case: per frame the behaviours' calls, and on every 4th frame
// one resumption of each coroutine, in the order they began.
void HandLoopResumingEvery4thFrame(benchmark::State& state) {
    std::vector<int64_t> updates(kCount), steps(kCount);
    std::vector<std::function<void()>> calls;
    std::vector<std::coroutine_handle<>> routines;
    calls.reserve(kCount);
    routines.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        calls.emplace_back([c = &updates[i]] { ++*c; });
        routines.push_back(BareWaiting(&steps[i]).handle);
        routines.back().resume();  // the first step, as a started routine's
    }
    int frame = 0;
    for (auto _ : state) {
        for (auto& call : calls) call();
        if (++frame % 4 == 0)
            for (auto routine : routines) routine.resume();
        benchmark::ClobberMemory();
    }
    for (auto routine : routines) routine.destroy();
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
BENCHMARK(HandLoopResumingEvery4thFrame)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        for (const char* name : {"FrameWithWaitingRoutines", "FrameWithBehavioursOnly"})
            BenchSupport::PrintRatio(t, name, "PlainFunctionCalls",
                                     std::string(name) + ", per frame, against a plain loop of " +
                                         std::to_string(kCount) + " std::function calls",
                                     3);
        BenchSupport::PrintRatio(t, "FrameWithRoutinesResumingEvery4thFrame", "HandLoopResumingEvery4thFrame",
                                 "FrameWithRoutinesResumingEvery4thFrame, per frame, against a hand loop of " +
                                     std::to_string(kCount) + " std::function calls resuming " +
                                     std::to_string(kCount) + " coroutines every 4th frame",
                                 3);
    });
}
