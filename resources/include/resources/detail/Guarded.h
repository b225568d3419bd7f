#pragma once
// A value with its own lock, for class-wide state that several threads touch: every read and
// write takes the lock, so callers never carry it.
//
//   static inline detail::Guarded<std::function<void()>> _onEnd;
//   _onEnd = [] { ... };            // any thread
//   if (auto call = _onEnd.Get()) call();  // a copy, taken under the lock
//   _onEnd.With([](auto& f) { ... });      // several steps under the lock
//
// With a shared pointer inside, -> and * reach the object through a copy of the pointer
// taken under the lock, so the object outlives the expression even when another thread
// replaces the pointer meanwhile.

#include <memory>
#include <mutex>
#include <utility>

namespace QX::detail {

template <class T>
inline constexpr bool IsSharedPointer = false;
template <class U>
inline constexpr bool IsSharedPointer<std::shared_ptr<U>> = true;

template <class T>
class Guarded {
public:
    Guarded() = default;
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <class U>
    Guarded& operator=(U&& value) {
        std::lock_guard lock(_mutex);
        _value = std::forward<U>(value);
        return *this;
    }

    // A copy of the value.
    T Get() const {
        std::lock_guard lock(_mutex);
        return _value;
    }

    // The old value, leaving value in its place.
    T Exchange(T value) {
        std::lock_guard lock(_mutex);
        return std::exchange(_value, std::move(value));
    }

    // Calls fn with the value, under the lock; what fn returns.
    template <class Fn>
    decltype(auto) With(Fn&& fn) {
        std::lock_guard lock(_mutex);
        return std::forward<Fn>(fn)(_value);
    }
    template <class Fn>
    decltype(auto) With(Fn&& fn) const {
        std::lock_guard lock(_mutex);
        return std::forward<Fn>(fn)(_value);
    }

    // For optionals: a value made in place from args.
    template <class... Args>
    void emplace(Args&&... args) {
        std::lock_guard lock(_mutex);
        _value.emplace(std::forward<Args>(args)...);
    }

    // Back to the value a new object holds.
    void reset() { *this = T{}; }

    explicit operator bool() const {
        std::lock_guard lock(_mutex);
        return static_cast<bool>(_value);
    }

    // For shared pointers: the object pointed to (for other values, which -> would reach
    // through a copy, use With).
    // clang-format off
    auto operator->() const
        requires IsSharedPointer<T>
    {
        return Get();
    }
    auto& operator*() const
        requires IsSharedPointer<T>
    {
        return *Get();
    }
    // clang-format on

private:
    mutable std::mutex _mutex;  // guards _value
    T _value{};
};

}  // namespace QX::detail
