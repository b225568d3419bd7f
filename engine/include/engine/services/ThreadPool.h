#pragma once
// The platform thread pool: work items run on background threads, in the order queued when
// a thread is free. The pool grows when every thread is busy (up to a cap), so a work item
// that blocks never starves the ones queued behind it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

class ThreadPool {
public:
    // No cap on the threads: one is added for every work item that would otherwise wait.
    static constexpr size_t Unlimited = static_cast<size_t>(-1);

    // minThreads start at once; more are added while work waits and none is idle, up to
    // maxThreads. Threads once added stay, idle, until the pool goes. When the system refuses
    // a new thread, the work waits for a busy one (the first thread's failure throws).
    explicit ThreadPool(size_t minThreads, size_t maxThreads = 256);
    ~ThreadPool();  // finishes the queued work, then joins every thread
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a work item. A failure that escapes it is logged as an error.
    void Queue(std::function<void()> work);

    // Blocks until the queue is empty and no work item runs. For tests and shut-down.
    void WaitIdle();

    size_t ThreadCount() const;

    // The pool the engine and the core share; made on first use.
    static ThreadPool& Default();

private:
    void Worker();
    void StartThreadLocked();

    mutable std::mutex _mutex;  // guards every field below
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _work;
    std::vector<std::thread> _threads;
    size_t _maxThreads;
    size_t _waiting = 0;  // threads blocked on _wake
    size_t _running = 0;  // work items being run
    bool _stopping = false;
};

}  // namespace Engine
