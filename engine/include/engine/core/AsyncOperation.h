#pragma once
// Asynchronous engine operations: work done off the main thread whose end the main thread
// sees at its next frame.
//
// An operation's work runs elsewhere (on the thread pool for RunAsync, or on any thread that
// calls Finish) and produces plain data only: worker threads never touch engine objects. When
// the work is over, the operation is finished; at the beginning of the next frame (never
// earlier, even when the work ended long before) the main thread runs the operation's
// completion step, which may make engine objects from that data, then sets isDone, runs the
// completed callbacks and resumes the routines that await it.
//
//     auto op = Engine::RunAsync([path] { return ReadFile(path); },          // on a worker
//                                [](std::string bytes) { return Parse(bytes); });  // main thread
//     co_await op;                       // inside a routine
//     if (!op->failed()) Use(op->result());
//
// Operations are shared: made with std::make_shared (RunAsync does so), kept alive by whoever
// holds them and, until they are done, by the engine.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/services/ThreadPool.h"

namespace Engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // Main thread. True from the frame after the work ended.
    bool isDone() const noexcept { return _done; }
    // Done, with a failure (thrown by the work or by the completion step).
    bool failed() const noexcept { return _done && _failure != nullptr; }
    std::exception_ptr failure() const noexcept { return _done ? _failure : nullptr; }
    // The failure's text (type and message), or "" when there is none.
    std::string errorText() const;

    // Main thread. Runs `callback` when the operation becomes done (after the completion step),
    // or at once when it already is.
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

protected:
    AsyncOperation();

    // Any thread, once (later calls are ignored): the work is over, with or without a failure.
    // Everything the work wrote before this is visible to the completion step.
    void Finish(std::exception_ptr failure = nullptr);

    // Main thread, in the frame in which the operation becomes done and before isDone is set,
    // only when the work did not fail. A failure it throws makes the operation failed.
    virtual void Complete() {}

    // Throws std::logic_error before the operation is done, and its failure once it failed.
    void CheckResult() const;

private:
    friend class detail::Core;
    friend bool detail::AsyncIsDone(const AsyncOperation&);
    friend void detail::AwaitAsync(AsyncOperation&, detail::RoutineState*, std::coroutine_handle<>);

    std::atomic<bool> _finished{false};
    // clang-format off
    uint64_t _epoch;                  // the engine's generation it was made in
    std::exception_ptr _failure;      // set before Finish by the finishing thread, or by Complete
    bool _done = false;               // main thread only, as are the two lists below
    std::vector<std::pair<uint32_t, uint64_t>> _waiters;  // routines awaiting it (the scheduler's wait keys)
    std::vector<std::function<void(AsyncOperation&)>> _completed;
    // clang-format on
};

// An operation with a result of type T.
template <class T>
class AsyncResult : public AsyncOperation {
public:
    // Main thread, once done. Throws the failure of a failed operation.
    T& result() {
        CheckResult();
        return *_value;
    }
    const T& result() const {
        CheckResult();
        return *_value;
    }

protected:
    void SetResult(T value) { _value.emplace(std::move(value)); }

private:
    std::optional<T> _value;
};

template <>
class AsyncResult<void> : public AsyncOperation {
public:
    void result() const { CheckResult(); }
};

namespace detail {

struct NoCompletion {};

template <class P>
struct Payload {
    std::optional<P> value;
    template <class Work>
    void Run(Work& work) {
        value.emplace(work());
    }
    P Take() { return std::move(*value); }
};
template <>
struct Payload<void> {
    template <class Work>
    void Run(Work& work) {
        work();
    }
};

template <class R, class P, class Done>
class PoolOperation final : public AsyncResult<R> {
public:
    explicit PoolOperation(Done done) : _done(std::move(done)) {}

    template <class Work>
    void Run(Work& work) {
        try {
            _payload.Run(work);
        } catch (...) {
            this->Finish(std::current_exception());
            return;
        }
        this->Finish();
    }

protected:
    void Complete() override {
        if constexpr (std::is_same_v<Done, NoCompletion>) {
            if constexpr (!std::is_void_v<P>) this->SetResult(_payload.Take());
        } else if constexpr (std::is_void_v<P>) {
            if constexpr (std::is_void_v<R>)
                _done();
            else
                this->SetResult(_done());
        } else {
            if constexpr (std::is_void_v<R>)
                _done(_payload.Take());
            else
                this->SetResult(_done(_payload.Take()));
        }
    }

private:
    Payload<P> _payload;  // written by the worker, read by Complete after Finish
    Done _done;
};

template <class Op, class Work>
void QueueOnPool(const std::shared_ptr<Op>& op, Work&& work) {
    auto job = std::make_shared<std::decay_t<Work>>(std::forward<Work>(work));
    ThreadPool::Default().Queue([op, job] { op->Run(*job); });
}

template <class Done, class P>
struct CompletionResult {
    using type = std::invoke_result_t<Done&, P&&>;
};
template <class Done>
struct CompletionResult<Done, void> {
    using type = std::invoke_result_t<Done&>;
};

}  // namespace detail

// Runs `work` on the thread pool; its return value (plain data) is the operation's result.
template <class Work>
auto RunAsync(Work&& work) {
    using P = std::invoke_result_t<std::decay_t<Work>&>;
    auto op = std::make_shared<detail::PoolOperation<P, P, detail::NoCompletion>>(detail::NoCompletion{});
    detail::QueueOnPool(op, std::forward<Work>(work));
    return std::shared_ptr<AsyncResult<P>>(op);
}

// Runs `work` on the thread pool, then `complete` on the main thread with what the work
// returned; what `complete` returns is the operation's result.
template <class Work, class Done>
auto RunAsync(Work&& work, Done complete) {
    using P = std::invoke_result_t<std::decay_t<Work>&>;
    using R = typename detail::CompletionResult<Done, P>::type;
    auto op = std::make_shared<detail::PoolOperation<R, P, Done>>(std::move(complete));
    detail::QueueOnPool(op, std::forward<Work>(work));
    return std::shared_ptr<AsyncResult<R>>(op);
}

}  // namespace Engine
