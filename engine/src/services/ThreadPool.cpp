#include "engine/services/ThreadPool.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "engine/services/Log.h"
#include "engine/services/Platform.h"

namespace Engine {

ThreadPool::ThreadPool(size_t minThreads, size_t maxThreads)
    : _maxThreads(std::max<size_t>(maxThreads, std::max<size_t>(minThreads, 1))) {
    std::lock_guard lock(_mutex);
    for (size_t i = 0; i < std::max<size_t>(minThreads, 1); ++i) StartThreadLocked();
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (auto& t : _threads) t.join();
}

void ThreadPool::StartThreadLocked() {
    _threads.emplace_back([this] { Worker(); });
}

void ThreadPool::Queue(std::function<void()> work) {
    {
        std::lock_guard lock(_mutex);
        _work.push_back(std::move(work));
        if (_waiting < _work.size() && _threads.size() < _maxThreads) {
            try {
                StartThreadLocked();
            } catch (const std::system_error& e) {
                // The system's own limit: the work waits for a thread of the pool to be free.
                Log::Warning(std::string("ThreadPool: no new thread: ") + e.what());
            }
        }
    }
    _wake.notify_one();
}

void ThreadPool::WaitIdle() {
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _work.empty() && _running == 0; });
}

size_t ThreadPool::ThreadCount() const {
    std::lock_guard lock(_mutex);
    return _threads.size();
}

void ThreadPool::Worker() {
    std::unique_lock lock(_mutex);
    for (;;) {
        ++_waiting;
        _wake.wait(lock, [this] { return _stopping || !_work.empty(); });
        --_waiting;
        if (_work.empty()) return;  // stopping, and nothing left to do
        auto work = std::move(_work.front());
        _work.pop_front();
        ++_running;
        lock.unlock();
        try {
            work();
        } catch (...) {
            Log::Error("ThreadPool: " + Log::ExceptionText(std::current_exception()));
        }
        work = nullptr;  // release what the work item held before reporting idle
        lock.lock();
        --_running;
        if (_work.empty() && _running == 0) _idle.notify_all();
    }
}

ThreadPool& ThreadPool::Default() {
    // Never destroyed: work items may still be queued while the process exits.
    static ThreadPool* pool = new ThreadPool(std::max(4, Platform::HardwareProcessorCount()));
    return *pool;
}

}  // namespace Engine
