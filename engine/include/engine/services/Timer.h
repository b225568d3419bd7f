#pragma once
// Periodic timers: the first tick comes after a due time, the following ones every period,
// each on the timer's own thread. Timers are made through a factory that tests can replace
// with a virtual clock (ManualTimers), so timing-dependent code is tested without sleeping.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

using Milliseconds = std::chrono::milliseconds;

class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
    // No tick starts after Dispose returns. A tick running on another thread is waited for;
    // Dispose called from inside a tick returns at once.
    virtual void Dispose() = 0;
};

namespace Timers {

using Tick = std::function<void()>;
using Factory = std::function<std::unique_ptr<PeriodicTimer>(Tick, Milliseconds due, Milliseconds period)>;

// Starts a timer through the current factory (a real thread unless a test installed another).
std::unique_ptr<PeriodicTimer> Start(Tick tick, Milliseconds due, Milliseconds period);
// A timer on a thread of its own, whatever factory is installed.
std::unique_ptr<PeriodicTimer> StartThreaded(Tick tick, Milliseconds due, Milliseconds period);
// Installs a factory; an empty one restores the threaded timers.
void SetFactory(Factory factory);

}  // namespace Timers

// A virtual clock for tests. While installed, Timers::Start makes timers of this clock;
// Advance moves the clock forward and runs every tick that falls due, in time order, on the
// calling thread (the stand-in for the timer threads).
class ManualTimers {
public:
    ManualTimers();   // installs itself
    ~ManualTimers();  // restores the threaded timers
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    void Advance(Milliseconds by);
    Milliseconds Now() const;
    // Timers started and not yet disposed.
    size_t ActiveCount() const;

    struct Entry;

private:
    mutable std::mutex _mutex;  // guards _now and _timers
    Milliseconds _now{0};
    std::vector<std::shared_ptr<Entry>> _timers;
};

}  // namespace Engine
