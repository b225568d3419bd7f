#pragma once
// A completion counter: counts the finished steps of a batch toward a target and calls its end
// callback once the target is reached (and again on every later step). No lock: one thread at
// a time per counter; the callbacks run on the thread that calls Add.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tarvex::Collections {

class OCount {
public:
    explicit OCount(std::int32_t num, std::function<void()> onFn = {}) : OnCountEnd(std::move(onFn)), MaxNum(num) {}

    // Counts one finished step: reports the new count to OnCountAdd, then, with the count as it
    // stands after that callback, calls OnCountEnd when the target is reached. Each callback
    // runs from a copy, so one that sets, replaces or clears either callback (itself included)
    // runs to its end; the new one serves the next step.
    void Add() {
        ++_cNum;
        if (OnCountAdd) {
            const auto onAdd = OnCountAdd;
            onAdd(_cNum);
        }
        if (_cNum >= MaxNum && OnCountEnd) {
            const auto onEnd = OnCountEnd;
            onEnd();
        }
    }

    std::int32_t CNum() const { return _cNum; }

    std::function<void()> OnCountEnd;
    std::function<void(std::int32_t)> OnCountAdd;

private:
    const std::int32_t MaxNum;  // the target

public:
    // Hands one counter, with the members' number as its target, to each member in order; each
    // member calls Add on it once its work is done, before it returns or later (it may keep the
    // counter). An empty member fails with std::bad_function_call when its turn comes; the
    // members after it are not called. No members: nothing is called.
    static void Run(std::function<void()> countEnd,
                    const std::vector<std::function<void(const std::shared_ptr<OCount>&)>>& countMember) {
        if (countMember.empty()) return;
        auto counter = std::make_shared<OCount>(static_cast<std::int32_t>(countMember.size()), std::move(countEnd));
        for (const auto& member : countMember) member(counter);
    }

private:
    std::int32_t _cNum = 0;
};

}  // namespace Tarvex::Collections
