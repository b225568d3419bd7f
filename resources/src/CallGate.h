#pragma once
// Lets calls from other threads into an object until the object is closed, and lets the
// closer wait until the calls already inside have left. Download handlers come in through
// one, so that Dispose can promise that none of them runs any more once it returns.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace QX::detail {

class CallGate {
public:
    // Enters for the scope's lifetime when the gate is open.
    class Scope {
    public:
        explicit Scope(CallGate& gate) : _gate(gate), _in(gate.Enter()) {}
        ~Scope() {
            if (_in) _gate.Leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        explicit operator bool() const { return _in; }

    private:
        CallGate& _gate;
        bool _in;
    };

    bool Enter() {
        std::lock_guard lock(_mutex);
        if (_closed) return false;
        _inside.push_back(std::this_thread::get_id());
        return true;
    }

    void Leave() {
        std::lock_guard lock(_mutex);
        auto at = std::find(_inside.begin(), _inside.end(), std::this_thread::get_id());
        if (at != _inside.end()) _inside.erase(at);
        _changed.notify_all();
    }

    // Refuses new entries, ends every Pause at once, and waits until the calls inside on other
    // threads have left. A call of the closing thread's own (Close from inside a handler) is
    // not waited for: it simply goes on when Close returns.
    void Close() {
        std::unique_lock lock(_mutex);
        _closed = true;
        _changed.notify_all();
        const auto self = std::this_thread::get_id();
        _changed.wait(lock, [&] {
            return std::all_of(_inside.begin(), _inside.end(), [&](std::thread::id id) { return id == self; });
        });
    }

    bool IsClosed() const {
        std::lock_guard lock(_mutex);
        return _closed;
    }

    // Waits for the time given, or less when the gate closes meanwhile: true when closed.
    bool Pause(std::chrono::milliseconds time) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, time, [this] { return _closed; });
    }

private:
    mutable std::mutex _mutex;         // guards _closed and _inside
    std::condition_variable _changed;  // closed, or a call left
    bool _closed = false;
    std::vector<std::thread::id> _inside;  // one entry per call inside, by its thread
};

}  // namespace QX::detail
