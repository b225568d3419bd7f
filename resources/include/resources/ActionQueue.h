#pragma once
// A first-in first-out queue of actions guarded by a lock of its own.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace VR {

using Action = std::function<void()>;

class ActionQueue {
public:
    void Add(Action action) {
        std::lock_guard lock(_lock);
        _items.push_back(std::move(action));
        _count.store(_items.size(), std::memory_order_release);
    }

    // Removes and returns the first action, or nothing when the queue is empty.
    std::optional<Action> TryTake() {
        std::lock_guard lock(_lock);
        if (_items.empty()) return std::nullopt;
        Action first = std::move(_items.front());
        _items.pop_front();
        _count.store(_items.size(), std::memory_order_release);
        return first;
    }

    void Clear() {
        std::deque<Action> dropped;  // destroyed outside the lock
        std::lock_guard lock(_lock);
        dropped.swap(_items);
        _count.store(0, std::memory_order_release);
    }

    // An unlocked pre-check that may already be stale; TryTake tests emptiness again.
    size_t Count() const { return _count.load(std::memory_order_acquire); }

private:
    std::mutex _lock;  // guards _items; _count mirrors its size for the unlocked pre-check
    std::deque<Action> _items;
    std::atomic<size_t> _count{0};
};

}  // namespace VR
