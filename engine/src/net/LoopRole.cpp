#include "net/LoopRole.h"

#include <utility>

namespace Engine::detail {

LoopRole::LoopRole(std::function<void()> drive, std::function<void()> wake)
    : _drive(std::move(drive)), _wake(std::move(wake)) {}

void LoopRole::Start() {
    std::lock_guard lock(_mutex);
    _watcher = std::thread([this] { Watch(); });
    PassLocked(State::Free);  // starts the first loop thread
}

LoopRole::~LoopRole() { Stop(); }

void LoopRole::Stop() {
    bool driveHere;
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        _stopping = true;  // from here on no thread is added and no loop thread takes the loop
        _watcherWake.notify_all();
        _loopWake.notify_all();
        driveHere = _state != State::Driven;
        if (driveHere) PassLocked(State::Driven);
    }
    if (driveHere)
        _drive();
    else
        _wake();
    if (_watcher.joinable()) _watcher.join();
    for (std::thread& thread : _threads) thread.join();
}

void LoopRole::Nudge() {
    bool driven;
    {
        std::lock_guard lock(_mutex);
        driven = _state == State::Driven;
    }
    // A holder looks at the work when it takes the loop back (or the watcher frees the loop),
    // and a free loop has a thread on its way.
    if (driven) _wake();
}

void LoopRole::HandOver() {
    std::lock_guard lock(_mutex);
    if (_state == State::HandedOff && _holder == std::this_thread::get_id()) PassLocked(State::Free);
}

bool LoopRole::HandOff() {
    std::lock_guard lock(_mutex);
    if (_stopping) return false;
    PassLocked(State::HandedOff);
    return true;
}

bool LoopRole::Stopping() const {
    std::lock_guard lock(_mutex);
    return _stopping;
}

void LoopRole::PassLocked(State to) {
    _state = to;
    if (to == State::HandedOff) {
        _holder = std::this_thread::get_id();
        _lastHandOff = Clock::now();
        _due = _lastHandOff + HandOverAfter;
        if (_watcherAsleep) _watcherWake.notify_one();
    } else if (to == State::Free && !_stopping) {
        // A thread must come and take it: an idle one, else a new one.
        if (_idleThreads > 0)
            _loopWake.notify_one();
        else
            _threads.emplace_back([this] { Serve(); });
    }
}

// Free: any loop thread may take it. Handed off: only its holder, back from its handlers.
bool LoopRole::MayTakeLocked() const {
    return _state == State::Free || (_state == State::HandedOff && _holder == std::this_thread::get_id());
}

void LoopRole::Serve() {
    std::unique_lock lock(_mutex);
    for (;;) {
        while (!_stopping && !MayTakeLocked()) {
            ++_idleThreads;
            _loopWake.wait(lock);
            --_idleThreads;
        }
        if (_stopping) return;
        PassLocked(State::Driven);
        lock.unlock();
        _drive();
        lock.lock();
    }
}

// While hand-offs come the watcher looks every HandOverAfter, so that a hand-off needs no
// wake-up; once none has come for WatchFor it sleeps until the next one wakes it.
void LoopRole::Watch() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (_state == State::HandedOff) {
            if (Clock::now() >= _due)
                PassLocked(State::Free);
            else
                _watcherWake.wait_until(lock, _due);
        } else if (Clock::now() - _lastHandOff < WatchFor) {
            _watcherWake.wait_for(lock, HandOverAfter);
        } else {
            _watcherAsleep = true;
            _watcherWake.wait(lock);
            _watcherAsleep = false;
        }
    }
}

}  // namespace Engine::detail
