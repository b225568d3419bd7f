/*
 * Runs periodic ticks either on one thread per timer or on a clock that is moved by hand.
 * Timers::Start uses the installed factory if there is one and a threaded timer otherwise;
 * ManualTimers installs itself as that factory. Both kinds call RunTick with their lock released,
 * so a tick may dispose its own timer or start others. Disposing a threaded timer from another
 * thread waits for a running tick, while disposing a manual one only sets a flag.
 */
#include "engine/services/Timer.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/services/Log.h"

namespace Engine {

namespace {

// Stops exceptions here, because one that escaped a timer's thread would end the process.
void RunTick(const Timers::Tick& tick) {
    try {
        tick();
    } catch (...) {
        Log::Error("Timer: " + Log::ExceptionText(std::current_exception()));
    }
}

// The loop's state is shared with its thread, so a timer disposed from inside its own tick
// can let the thread run out after the timer object is gone.
struct TimerState {
    Timers::Tick tick;
    Milliseconds period;
    std::mutex mutex;  // guards stopped
    std::condition_variable wake;
    bool stopped = false;
};

void TimerLoop(const std::shared_ptr<TimerState>& state, std::chrono::steady_clock::time_point next) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        // True once stopped, even if the deadline has passed too, so a timer disposed before it is
        // due doesn't tick.
        if (state->wake.wait_until(lock, next, [&] { return state->stopped; })) return;
        lock.unlock();
        RunTick(state->tick);
        lock.lock();
        if (state->stopped) return;
        // Fixed rate; ticks that a slow tick made us miss are skipped, not bunched.
        auto now = std::chrono::steady_clock::now();
        next += state->period;
        // With a period of 100 ms, a tick due at 0 that ends at 250 gives next = 100, which is
        // raised to 250. One tick follows at once, and the one after it is due at 350.
        if (next < now) next = now;
    }
}

class ThreadedTimer final : public PeriodicTimer {
public:
    ThreadedTimer(Timers::Tick tick, Milliseconds due, Milliseconds period) : _state(std::make_shared<TimerState>()) {
        // Set before the thread starts and not changed later, so the loop reads tick and period
        // without the mutex.
        _state->tick = std::move(tick);
        _state->period = period;
        auto first = std::chrono::steady_clock::now() + due;
        _thread = std::thread([state = _state, first] { TimerLoop(state, first); });
    }
    ~ThreadedTimer() override { Dispose(); }

    void Dispose() override {
        {
            std::lock_guard lock(_state->mutex);
            // Makes a second call harmless, such as the destructor's after an explicit Dispose.
            if (_state->stopped) return;
            _state->stopped = true;
        }
        // The mutex is free again by now; joining while holding it would deadlock, as the loop
        // must lock it to see stopped.
        _state->wake.notify_all();
        if (std::this_thread::get_id() == _thread.get_id())
            _thread.detach();  // disposed from its own tick: the loop sees stopped and ends
        else if (_thread.joinable())
            _thread.join();
    }

private:
    std::shared_ptr<TimerState> _state;
    std::thread _thread;
};

std::mutex factoryMutex;  // guards factory
Timers::Factory factory;

}  // namespace

namespace Timers {

std::unique_ptr<PeriodicTimer> StartThreaded(Tick tick, Milliseconds due, Milliseconds period) {
    return std::make_unique<ThreadedTimer>(std::move(tick), due, period);
}

std::unique_ptr<PeriodicTimer> Start(Tick tick, Milliseconds due, Milliseconds period) {
    Factory current;
    {
        std::lock_guard lock(factoryMutex);
        // Copied so that the factory runs without factoryMutex and may itself call Start or
        // SetFactory.
        current = factory;
    }
    if (current) return current(std::move(tick), due, period);
    return StartThreaded(std::move(tick), due, period);
}

void SetFactory(Factory f) {
    std::lock_guard lock(factoryMutex);
    factory = std::move(f);
}

}  // namespace Timers

struct ManualTimers::Entry {
    Timers::Tick tick;
    Milliseconds next;
    Milliseconds period;
    // Atomic because Dispose sets it without the ManualTimers mutex; the entry stays listed until
    // Advance next sweeps.
    std::atomic<bool> disposed{false};
};

namespace {

class ManualTimer final : public PeriodicTimer {
public:
    explicit ManualTimer(std::shared_ptr<ManualTimers::Entry> entry) : _entry(std::move(entry)) {}
    ~ManualTimer() override { Dispose(); }
    void Dispose() override { _entry->disposed = true; }

private:
    std::shared_ptr<ManualTimers::Entry> _entry;
};

}  // namespace

ManualTimers::ManualTimers() {
    Timers::SetFactory([this](Timers::Tick tick, Milliseconds due, Milliseconds period) {
        std::lock_guard lock(_mutex);
        auto entry = std::make_shared<Entry>();
        entry->tick = std::move(tick);
        entry->next = _now + due;
        entry->period = period;
        _timers.push_back(entry);
        return std::make_unique<ManualTimer>(entry);
    });
}

// Start goes back to threaded timers. A ManualTimer that is still held stays valid through its
// share of the entry, but nothing ticks it any more.
ManualTimers::~ManualTimers() { Timers::SetFactory({}); }

// Runs the due ticks in time order on the calling thread. From 0, a timer with due 10 and period
// 20 ticks at 10, 30 and 50 during Advance(50). On a tie, the timer started first goes first.
void ManualTimers::Advance(Milliseconds by) {
    std::unique_lock lock(_mutex);
    const Milliseconds target = _now + by;
    for (;;) {
        std::erase_if(_timers, [](const auto& e) { return e->disposed.load(); });
        auto due = std::min_element(_timers.begin(), _timers.end(),
                                    [](const auto& a, const auto& b) { return a->next < b->next; });
        if (due == _timers.end() || (*due)->next > target) break;
        auto entry = *due;
        // The clock steps to each tick's own time, so Now() inside the tick, and timers started
        // there, count from it.
        _now = entry->next;
        // A period of 0 counts as 1 ms; otherwise next would never pass target and the loop would
        // not end.
        entry->next += std::max(entry->period, Milliseconds(1));
        auto tick = entry->tick;
        lock.unlock();
        RunTick(tick);
        lock.lock();
    }
    _now = target;
}

Milliseconds ManualTimers::Now() const {
    std::lock_guard lock(_mutex);
    return _now;
}

size_t ManualTimers::ActiveCount() const {
    std::lock_guard lock(_mutex);
    return static_cast<size_t>(
        std::count_if(_timers.begin(), _timers.end(), [](const auto& e) { return !e->disposed.load(); }));
}

}  // namespace Engine
