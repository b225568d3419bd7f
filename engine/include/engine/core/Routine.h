#pragma once
// Resumable routines: C++20 coroutines owned by a behaviour and driven by the frame loop.
//
//     Engine::Routine Blink(Lamp* lamp) {
//         for (;;) {
//             lamp->Toggle();
//             co_await Engine::WaitForSeconds{0.5f};
//         }
//     }
//     auto handle = behaviour->StartRoutine(Blink(lamp));  // the first step runs here
//     behaviour->StopRoutine(handle);
//
// A routine body may co_await:
//   WaitForSeconds{s}    game time: resumes in the first frame whose time is at least the time
//                        of the frame in which the wait began plus s (never in that same frame);
//   WaitNextFrame{}      resumes in the next frame's routine phase;
//   WaitForEndOfFrame{}  resumes in the end-of-frame phase of the current frame (after late
//                        update, UI rebuild and rendering); begun between frames or during the
//                        end-of-frame phase itself: of the next frame;
//   an asynchronous operation (std::shared_ptr to an AsyncOperation kind): resumes in the
//                        routine phase of the frame in which it becomes done; an operation that
//                        is already done continues at once;
//   another Routine      runs it to its end as part of this one (its first step at once); a
//                        failure that escapes it is rethrown here.
// Nothing else can be awaited.
//
// Times are kept in whole microseconds, so a wait of 0.04 s started at 0.01 resumes at exactly
// 0.05 whatever float rounding did to the numbers.
//
// Routines run on the main thread only, inside StartRoutine (the first step) and inside the
// frame loop (every later step). A stopped routine never runs again; its coroutine frame is
// destroyed at once (with its locals), or, when it stops itself while running, as soon as it
// reaches its next wait. A failure that escapes a routine is logged as an error and ends it.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace Engine {

class Behaviour;
class AsyncOperation;

namespace detail {
struct RoutineState;
class Core;
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size) noexcept;
// An asynchronous operation's type, which a routine may await.
template <class Op>
concept AsyncOperationType = std::is_base_of_v<AsyncOperation, Op>;
}  // namespace detail

struct WaitForSeconds {
    double seconds;
};
struct WaitNextFrame {};
struct WaitForEndOfFrame {};

namespace detail {
// The scheduler's side of the awaitables (Routine.cpp). Each records `h` as the step to
// resume; a routine whose stop was asked for while it ran is not registered.
void AwaitTime(RoutineState* state, std::coroutine_handle<> h, double seconds);
void AwaitNextFrame(RoutineState* state, std::coroutine_handle<> h);
void AwaitEndOfFrame(RoutineState* state, std::coroutine_handle<> h);
bool StopRequested(const RoutineState* state);
// AsyncOperation.cpp
bool AsyncIsDone(const AsyncOperation& op);
void AwaitAsync(AsyncOperation& op, RoutineState* state, std::coroutine_handle<> h);
}  // namespace detail

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() noexcept = default;
    Routine(Routine&& other) noexcept : _h(std::exchange(other._h, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (_h) _h.destroy();
            _h = std::exchange(other._h, {});
        }
        return *this;
    }
    ~Routine() {
        if (_h) _h.destroy();
    }

    // False for a default-made or already started routine.
    explicit operator bool() const noexcept { return static_cast<bool>(_h); }

private:
    friend class detail::Core;
    explicit Routine(Handle h) noexcept : _h(h) {}
    Handle Release() noexcept { return std::exchange(_h, {}); }

    template <class Wait>
    struct SchedulerAwaiter;
    struct ChildAwaiter;
    template <class Op>
    struct AsyncAwaiter;

    Handle _h;
};

template <class Wait>
struct Routine::SchedulerAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child._h; }
    std::coroutine_handle<> await_suspend(Handle parent);
    void await_resume();
};

template <class Op>
struct Routine::AsyncAwaiter {
    std::shared_ptr<Op> op;
    bool await_ready() const { return !op || detail::AsyncIsDone(*op); }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
};

struct Routine::promise_type {
    detail::RoutineState* state = nullptr;  // the run this coroutine belongs to
    std::coroutine_handle<> continuation;   // the routine awaiting this one, when nested
    std::exception_ptr failure;

    static void* operator new(std::size_t size) { return detail::AllocateBlock(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { detail::FreeBlock(frame, size); }

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) const noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }

    SchedulerAwaiter<WaitForSeconds> await_transform(WaitForSeconds w) const noexcept { return {w}; }
    SchedulerAwaiter<WaitNextFrame> await_transform(WaitNextFrame w) const noexcept { return {w}; }
    SchedulerAwaiter<WaitForEndOfFrame> await_transform(WaitForEndOfFrame w) const noexcept { return {w}; }
    ChildAwaiter await_transform(Routine&& child) const noexcept { return {std::move(child)}; }
    template <detail::AsyncOperationType Op>
    AsyncAwaiter<Op> await_transform(std::shared_ptr<Op> op) const noexcept {
        return {std::move(op)};
    }
};

template <class Wait>
void Routine::SchedulerAwaiter<Wait>::await_suspend(Handle h) {
    auto* state = h.promise().state;
    if constexpr (std::is_same_v<Wait, WaitForSeconds>)
        detail::AwaitTime(state, h, wait.seconds);
    else if constexpr (std::is_same_v<Wait, WaitNextFrame>)
        detail::AwaitNextFrame(state, h);
    else
        detail::AwaitEndOfFrame(state, h);
}

inline std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) {
    auto* state = parent.promise().state;
    if (detail::StopRequested(state)) return std::noop_coroutine();
    auto& p = child._h.promise();
    p.state = state;
    p.continuation = parent;
    return child._h;  // the child's first step runs now, as part of this step
}

inline void Routine::ChildAwaiter::await_resume() {
    if (child._h && child._h.promise().failure) std::rethrow_exception(child._h.promise().failure);
}

template <class Op>
void Routine::AsyncAwaiter<Op>::await_suspend(Handle h) {
    detail::AwaitAsync(*op, h.promise().state, h);
}

// Names a started routine, for StopRoutine. Safe to keep after the routine has ended.
class RoutineHandle {
public:
    RoutineHandle() noexcept = default;
    // True while the routine has neither ended nor been stopped.
    bool isRunning() const noexcept;
    explicit operator bool() const noexcept { return isRunning(); }

private:
    friend class detail::Core;
    RoutineHandle(detail::RoutineState* state, uint32_t generation) noexcept : _state(state), _generation(generation) {}

    detail::RoutineState* _state = nullptr;
    uint32_t _generation = 0;
};

}  // namespace Engine
