#pragma once
// A callback that knows what it calls, so that two callbacks can be compared: the action lists
// refuse a callback equal to one they hold and remove a callback by an equal one.
//
//   Delegate<void(int)> a(&FreeFunction);            // a free function
//   Delegate<void(int)> b(&widget, &Widget::OnClick); // a member function on an object
//   auto c = Delegate<void(int)>::FromCallable([&](int v) { ... });  // any callable
//   auto d = Delegate<void(int)>::Combine(a, b);     // calls a, then b
//
// Equality: two free-function delegates are equal when they name the same function; two
// member delegates when they name the same member function of the same object (made
// separately or not); a callable delegate only equals its own copies; a combined delegate
// equals another combined one with the same sequence of targets; two empty delegates are
// equal. The object of a member delegate is held by pointer: it must outlive the delegate.
//
// Calling an empty delegate throws NullReferenceError; a combined one calls its targets in
// order and returns the last result. Delegates are immutable values; copies share their
// targets. A delegate may be called from any thread its targets allow.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Errors.h"

namespace Tarvex {

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Function = R (*)(Args...);

    // The empty delegate.
    Delegate() = default;
    Delegate(std::nullptr_t) {}
    // A free function (a null pointer gives the empty delegate).
    Delegate(Function fn) {
        if (fn) _targets.push_back(std::make_shared<FunctionTarget>(fn));
    }
    // A member function called on `object` (a null object gives the empty delegate).
    template <class C>
    Delegate(C* object, R (C::*method)(Args...)) {
        if (object && method) _targets.push_back(std::make_shared<MemberTarget<C, R (C::*)(Args...)>>(object, method));
    }
    template <class C>
    Delegate(const C* object, R (C::*method)(Args...) const) {
        if (object && method)
            _targets.push_back(std::make_shared<MemberTarget<const C, R (C::*)(Args...) const>>(object, method));
    }
    // Any callable; the delegate equals only its own copies.
    template <class F>
    static Delegate FromCallable(F callable) {
        Delegate d;
        d._targets.push_back(std::make_shared<CallableTarget<std::decay_t<F>>>(std::move(callable)));
        return d;
    }
    // The targets of `a`, then those of `b`.
    static Delegate Combine(const Delegate& a, const Delegate& b) {
        Delegate d = a;
        d._targets.insert(d._targets.end(), b._targets.begin(), b._targets.end());
        return d;
    }

    bool IsEmpty() const noexcept { return _targets.empty(); }
    explicit operator bool() const noexcept { return !_targets.empty(); }
    // Number of targets: 0 when empty, more than 1 when combined.
    std::size_t TargetCount() const noexcept { return _targets.size(); }

    R operator()(Args... args) const {
        if (_targets.empty()) throw NullReferenceError();
        for (std::size_t i = 0; i + 1 < _targets.size(); ++i) _targets[i]->Invoke(args...);
        return _targets.back()->Invoke(args...);
    }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a._targets.size() != b._targets.size()) return false;
        for (std::size_t i = 0; i < a._targets.size(); ++i) {
            if (a._targets[i] != b._targets[i] && !a._targets[i]->Equals(*b._targets[i])) return false;
        }
        return true;
    }

private:
    struct Target {
        virtual ~Target() = default;
        virtual R Invoke(Args... args) const = 0;
        virtual bool Equals(const Target& other) const = 0;
    };
    struct FunctionTarget final : Target {
        explicit FunctionTarget(Function f) : fn(f) {}
        R Invoke(Args... args) const override { return fn(args...); }
        bool Equals(const Target& other) const override {
            const auto* o = dynamic_cast<const FunctionTarget*>(&other);
            return o && o->fn == fn;
        }
        Function fn;
    };
    template <class C, class M>
    struct MemberTarget final : Target {
        MemberTarget(C* o, M m) : object(o), method(m) {}
        R Invoke(Args... args) const override { return (object->*method)(args...); }
        bool Equals(const Target& other) const override {
            const auto* o = dynamic_cast<const MemberTarget*>(&other);
            return o && o->object == object && o->method == method;
        }
        C* object;
        M method;
    };
    template <class F>
    struct CallableTarget final : Target {
        explicit CallableTarget(F f) : callable(std::move(f)) {}
        R Invoke(Args... args) const override { return callable(args...); }
        bool Equals(const Target& other) const override { return &other == this; }
        mutable F callable;
    };

    std::vector<std::shared_ptr<const Target>> _targets;
};

}  // namespace Tarvex
