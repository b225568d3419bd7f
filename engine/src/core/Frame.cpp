// The frame loop, the clocks, frame hooks, asynchronous operations and the reset.

#include "engine/core/Frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/Core.h"
#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/services/Log.h"

namespace Engine {

using detail::CallScope;
using detail::Core;
using detail::RoutineState;
using detail::S;
using detail::WaitKey;
using detail::WaitKind;

// ---- Clocks ----

namespace {

// Ticks from this clock are microseconds of the steady clock, so a change to the system's wall
// clock neither stalls nor jumps the frame loop.
class SteadyClock final : public RealClock {
public:
    Ticks Now() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Takes a moment on the same scale as Now(); one already past returns without sleeping.
    void SleepUntil(Ticks when) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(when)));
    }
};

// The clock is made on first use, and realStart is taken at that moment, so real time counts from
// the first call that needs the clock unless SetRealClock or a reset came earlier.
RealClock& Clock() {
    auto& s = S();
    if (!s.realClock) {
        s.realClock = std::make_shared<SteadyClock>();
        s.realStart = s.realClock->Now();
    }
    return *s.realClock;
}

constexpr Ticks kMaxTicks = Ticks{1} << 60;  // far beyond any wait; keeps sums from overflowing

}  // namespace

// NaN gives 0, and both limits are tested before the cast, because converting a double that
// doesn't fit the integer is undefined; infinities end at the limits too. For example, 2.5 ticks
// become 3 and -2.5 become -3.
Ticks SecondsToTicks(double seconds) noexcept {
    if (std::isnan(seconds)) return 0;
    const double ticks = seconds * static_cast<double>(TicksPerSecond);
    if (ticks >= static_cast<double>(kMaxTicks)) return kMaxTicks;
    if (ticks <= -static_cast<double>(kMaxTicks)) return -kMaxTicks;
    return static_cast<Ticks>(ticks < 0 ? ticks - 0.5 : ticks + 0.5);  // to the nearest, halves away from 0
}

double Time::time() noexcept { return TicksToSeconds(S().time); }
Ticks Time::timeTicks() noexcept { return S().time; }
double Time::deltaTime() noexcept { return TicksToSeconds(S().delta); }
Ticks Time::deltaTicks() noexcept { return S().delta; }
int64_t Time::frameCount() noexcept { return S().frameCount; }
double Time::realtimeSinceStartup() { return TicksToSeconds(Clock().Now() - S().realStart); }
double Time::maximumDeltaTime() noexcept { return TicksToSeconds(S().maxDelta); }
// At least one tick, so the clamp in RunRealtime always has an upper bound above its lower bound
// of 0. StepFrame does not apply this limit.
void Time::SetMaximumDeltaTime(double seconds) noexcept { S().maxDelta = std::max<Ticks>(1, SecondsToTicks(seconds)); }

// Null puts a steady clock back. realStart is taken again from the new clock, since readings of
// two clocks cannot be subtracted from each other; realtimeSinceStartup() therefore starts over
// near 0.
void Time::SetRealClock(std::shared_ptr<RealClock> clock) {
    auto& s = S();
    s.realClock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    s.realStart = s.realClock->Now();
}

RealClock& Time::realClock() { return Clock(); }

// ---- Hooks ----

HookId AddFrameHook(FramePhase phase, std::function<void()> hook) {
    auto& s = S();
    if (!hook) throw std::invalid_argument("AddFrameHook: no hook");
    // Ids start at 1, which leaves 0 to mark removed hooks. A reset does not turn the counter
    // back, so an id from before it cannot match a later hook.
    HookId id = ++s.lastHookId;
    s.hooks[static_cast<int>(phase)].push_back({id, std::make_shared<const std::function<void()>>(std::move(hook))});
    return id;
}

// Only marks the hook; RunHooks erases it. Removing the same id again returns false, since the
// entry no longer carries it. Id 0 is turned away first because it would match an entry already
// marked.
bool RemoveFrameHook(HookId id) {
    if (id == 0) return false;
    auto& s = S();
    for (int phase = 0; phase < 4; ++phase)
        for (auto& hook : s.hooks[phase])
            if (hook.id == id) {
                hook.id = 0;  // dropped after its phase has run next: it may be running now
                s.hookRemoved[phase] = true;
                return true;
            }
    return false;
}

namespace {

// Runs the hooks in the order they were added. One that throws is logged and the rest still run;
// one removed earlier in the same pass is skipped by its id of 0. Erasing waits until after the
// loop, so the indices and the count stay valid.
void RunHooks(FramePhase phase) {
    auto& s = S();
    const int p = static_cast<int>(phase);
    auto& hooks = s.hooks[p];
    const size_t count = hooks.size();  // hooks added by these run from the next frame on
    for (size_t i = 0; i < count; ++i) {
        if (hooks[i].id == 0) continue;
        // Held by a copy: a hook that adds hooks may move the list while it runs.
        std::shared_ptr<const std::function<void()>> fn = hooks[i].fn;
        try {
            (*fn)();
        } catch (...) {
            Core::LogFailure("Frame hook", nullptr);
        }
    }
    if (s.hookRemoved[p]) {
        std::erase_if(hooks, [](const detail::Hook& h) { return h.id == 0; });
        s.hookRemoved[p] = false;
    }
}

}  // namespace

// ---- Asynchronous operations ----

AsyncOperation::AsyncOperation() : _epoch(S().epoch.load(std::memory_order_relaxed)) {}

std::string AsyncOperation::errorText() const { return failed() ? Log::ExceptionText(_failure) : std::string(); }

// On an operation already done the callback runs at once, and what it throws reaches the caller.
// Otherwise DrainFinished runs it later and logs what it throws.
void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (!callback) return;
    if (_done)
        callback(*this);
    else
        _completed.push_back(std::move(callback));
}

// May be called on any thread. The first call wins: a later one returns without touching _failure.
// The failure is stored before the operation is posted, so the queue's mutex makes it visible to
// the main thread that drains it.
void AsyncOperation::Finish(std::exception_ptr failure) {
    auto self = weak_from_this().lock();
    if (!self) throw std::logic_error("AsyncOperation::Finish: operations are made with std::make_shared");
    if (_finished.exchange(true, std::memory_order_acq_rel)) return;
    if (failure) _failure = std::move(failure);
    Core::PostFinished(std::move(self));
}

// _done is tested first because, until the main thread sets it, another thread may still be
// writing _failure.
void AsyncOperation::CheckResult() const {
    if (!_done) throw std::logic_error("the asynchronous operation is not done yet");
    if (_failure) std::rethrow_exception(_failure);
}

namespace detail {

bool AsyncIsDone(const AsyncOperation& op) { return op._done; }

// Records the wait under one key in both the routine and the operation. DrainFinished moves the
// key to asyncNow, and the routine resumes from there only if the key still matches its wait. With
// no routine, or one already asked to stop, nothing is queued.
void AwaitAsync(AsyncOperation& op, RoutineState* r, std::coroutine_handle<> h) {
    if (!r || r->stopRequested) return;
    r->resumePoint = h;
    r->wait = WaitKind::Async;
    r->waitSeq = Core::NextSeq();
    op._waiters.push_back({r->index, r->waitSeq});
}

void Core::PostFinished(std::shared_ptr<AsyncOperation> op) {
    auto& s = S();
    std::lock_guard lock(s.finishedMutex);
    s.finished.push_back(std::move(op));
}

// The operations finished since the last frame become done, in the order they finished.
void Core::DrainFinished() {
    auto& s = S();
    {
        // The lock covers only the swap, so Complete() and the callbacks run without it and may
        // finish further operations; those land in the other list and wait for the next frame.
        std::lock_guard lock(s.finishedMutex);
        if (s.finished.empty()) return;
        std::swap(s.finished, s.finishedNow);
    }
    const uint64_t epoch = s.epoch.load(std::memory_order_relaxed);
    for (auto& op : s.finishedNow) {
        if (op->_epoch != epoch) continue;  // made before the last reset
        // Complete() is skipped for an operation that failed, and an exception from it becomes the
        // operation's failure, which CheckResult rethrows.
        if (!op->_failure) {
            try {
                op->Complete();
            } catch (...) {
                op->_failure = std::current_exception();
            }
        }
        // Set before the callbacks run, so they can read the result, and an OnCompleted call made
        // inside one runs its callback directly.
        op->_done = true;
        // Waiting routines are only queued here; they resume after this frame's Update.
        for (const auto& [index, seq] : op->_waiters) s.asyncNow.push_back({index, seq});
        op->_waiters.clear();
        // Moved to a local, so the callbacks and whatever they capture are released here even if
        // the operation lives on.
        auto callbacks = std::move(op->_completed);
        op->_completed.clear();
        for (auto& callback : callbacks) {
            try {
                callback(*op);
            } catch (...) {
                LogFailure("AsyncOperation completed callback", nullptr);
            }
        }
    }
    s.finishedNow.clear();
}

// ---- The frame ----

namespace {

// Entries whose wait was replaced or ended since they were queued are not due and are passed over.
void ResumeList(std::vector<WaitKey>& list, WaitKind kind) {
    for (size_t i = 0; i < list.size(); ++i)
        if (Core::Due(list[i], kind)) Core::Resume(Core::StateAt(list[i].index));
    list.clear();
}

// The size is read on every turn, so objects queued by the destruction of others go in the same
// frame. An entry whose object is already gone is skipped.
void RunDeferredDestruction() {
    auto& s = S();
    for (size_t i = 0; i < s.pendingDestroy.size(); ++i)
        if (Object* o = s.pendingDestroy[i].Get()) Core::DestroyNowChecked(o);
    s.pendingDestroy.clear();
}

// A guard object, so the flag is cleared even when an exception leaves the frame.
struct FrameFlag {
    FrameFlag() { S().inFrame = true; }
    ~FrameFlag() { S().inFrame = false; }
};

// Refuses with a logged error rather than an exception. The depth is above 0 inside a frame as
// well as inside callbacks, which keeps frames from nesting.
bool CanRunFrame(const char* caller) {
    auto& s = S();
    if (!detail::OnMainThread()) {
        Log::Error(std::string(caller) + ": frames run on the main thread only", nullptr);
        return false;
    }
    if (s.depth > 0) {
        Log::Error(std::string(caller) + ": a frame cannot start inside a frame or an engine callback", nullptr);
        return false;
    }
    return true;
}

}  // namespace

// The call scope spans the whole frame, so objects destroyed in any step stay in memory until the
// frame ends. The flag is declared after the scope and so is cleared before the scope closes.
void Core::RunFrame(Ticks delta) {
    auto& s = S();
    CallScope scope;
    FrameFlag flag;

    // 1. The clock.
    ++s.frameCount;
    s.delta = delta;
    s.time += delta;
    s.timeWaits.Merge();
    // Swapped before any game code runs: an entry added to nextFrame during this frame stays there
    // until the next one.
    std::swap(s.nextFrame, s.nextFrameNow);

    // 2. Finished operations.
    DrainFinished();
    RunHooks(FramePhase::EarlyUpdate);

    // 3. Start and Update.
    RunStarts();
    RunUpdates();

    // 4. Routines.
    s.timeWaits.ResumeDue(s.time);
    ResumeList(s.nextFrameNow, WaitKind::NextFrame);
    ResumeList(s.asyncNow, WaitKind::Async);
    RunHooks(FramePhase::PreLateUpdate);

    // 5-7. Late update, UI rebuild, rendering.
    RunLateUpdates();
    RunHooks(FramePhase::UiRebuild);
    RunHooks(FramePhase::Render);

    // 8. End of frame.
    std::swap(s.endOfFrame, s.endOfFrameNow);
    // The swap comes this late so that waits queued earlier in this frame end in it, while those
    // queued by the routines resumed here go to the other list and wait for the next frame's end.
    ResumeList(s.endOfFrameNow, WaitKind::EndOfFrame);

    // 9. Deferred destruction.
    RunDeferredDestruction();
}

}  // namespace detail

// The negated comparison also catches NaN. A step of 0 is allowed and still runs a full frame.
void StepFrame(double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds))
        throw std::invalid_argument("StepFrame: the step must be a finite number of seconds, not below 0");
    if (!detail::CanRunFrame("StepFrame")) return;
    Core::RunFrame(SecondsToTicks(seconds));
}

void StepFrames(int count, double seconds) {
    for (int i = 0; i < count; ++i) StepFrame(seconds);
}

// Returns the number of frames run. The stop condition is asked after each frame, so at least one
// runs unless the call is refused.
int64_t RunRealtime(double fps, const std::function<bool()>& until) {
    if (!(fps > 0) || !std::isfinite(fps)) throw std::invalid_argument("RunRealtime: the frame rate must be above 0");
    if (!until) throw std::invalid_argument("RunRealtime: no stop condition");
    if (!detail::CanRunFrame("RunRealtime")) return 0;
    const Ticks period = std::max<Ticks>(1, SecondsToTicks(1.0 / fps));
    RealClock& clock = Clock();
    Ticks next = clock.Now();
    Ticks last = next - period;  // the first frame takes one nominal step
    int64_t frames = 0;
    for (;;) {
        clock.SleepUntil(next);
        const Ticks now = clock.Now();
        // A clock that steps back gives 0, and a long stall counts as at most maxDelta, so game
        // time then falls behind real time.
        const Ticks delta = std::clamp<Ticks>(now - last, 0, S().maxDelta);
        last = now;
        Core::RunFrame(delta);
        ++frames;
        if (until()) return frames;
        // Counted from the planned time, not the actual wake-up, so small delays in sleeping don't
        // add up. With a period of 100 and a frame planned at 1000, ending at 1080 leaves the next
        // at 1100; ending at 1250 moves it to 1250, and the frames due at 1100 and 1200 are
        // dropped.
        next += period;
        const Ticks after = clock.Now();
        if (next < after) next = after;  // overran: start again from now rather than catch up
    }
}

bool InFrame() noexcept { return S().inFrame; }

bool IsMainThread() noexcept { return detail::OnMainThread(); }

namespace detail {

void Core::ResetAll() {
    auto& s = S();
    {
        CallScope scope;
        for (auto& root : SceneManager::GetRootObjects()) DestroyImmediate(root);
        // Whatever else the engine owns (assets, stray components).
        while (!s.objects.empty()) {
            Object* o = s.objects.back();
            DestroyNowChecked(o);
            // An object still last in the list was not removed by the call above; it is forced
            // through here, or the loop would never end.
            if (!s.objects.empty() && s.objects.back() == o) {
                MarkDestroying(o);
                FinishDestroy(o);
            }
        }
        s.pendingDestroy.clear();
        // Runs are stopped but their slots stay in the pool, so old RoutineHandles still point at
        // valid memory.
        for (uint32_t i = 0; i < s.routineCount; ++i)
            if (StateAt(i)->inUse) Stop(StateAt(i));
        s.timeWaits.Clear();
        s.nextFrame.clear();
        s.nextFrameNow.clear();
        s.endOfFrame.clear();
        s.endOfFrameNow.clear();
        s.asyncNow.clear();
        s.startQueue.clear();
        s.startHoles = 0;
        s.updateList.clear();
        s.updateHoles = 0;
        s.lateList.clear();
        s.lateHoles = 0;
        for (int p = 0; p < 4; ++p) {
            s.hooks[p].clear();
            s.hookRemoved[p] = false;
        }
        // A thread may still finish an operation made before the reset, after the queue is
        // cleared; its old epoch makes DrainFinished drop it.
        s.epoch.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard lock(s.finishedMutex);
            s.finished.clear();
        }
        s.finishedNow.clear();
        s.sceneName.clear();
        s.firstRoot = s.lastRoot = nullptr;
    }
    // The clocks are reset after the scope has closed, once the destroyed objects have been freed.
    s.time = 0;
    s.delta = 0;
    s.frameCount = 0;
    s.maxDelta = TicksPerSecond / 3;
    s.realClock = std::make_shared<SteadyClock>();
    s.realStart = s.realClock->Now();
    Application::Reset();
}

}  // namespace detail

void ResetForTests() {
    auto& s = S();
    if (s.depth > 0) throw std::logic_error("ResetForTests: called inside a frame or an engine callback");
    // The calling thread becomes the main thread first, since the reset itself does main-thread
    // work.
    s.mainThread.store(std::this_thread::get_id(), std::memory_order_release);
    Core::ResetAll();
}

}  // namespace Engine
