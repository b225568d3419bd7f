#pragma once
// Action lists: an ordered list of callbacks without repeats, run as one, each member called
// in turn with the same arguments. Game code keeps its events in them (clicks, drags, trigger
// enter and exit, the end of an animation). OActions<> takes callbacks of no arguments,
// OActions<T> of one, up to OActions<T1, T2, T3, T4>; OActions<T1, T2> has no RunAndClear.
//
// Callbacks are Delegates (Delegate.h): two callbacks are equal when they call the same
// function on the same object, so Add and Insert refuse a callback equal to one in the list
// (an empty callback may be held once), and Remove takes out the entry equal to the one
// given. The list `_listAc` is a shared list: OActions(acs) adopts the caller's list itself,
// so changes made through either show in both; a null list makes every operation throw
// NullReferenceError.
//
// Run calls the entries in order and follows the changes that callbacks make through the
// action lists while it runs: every entry present when its turn comes is called once; an
// entry removed before its turn is not called; entries appended during the run are called;
// entries inserted at or before the running position are not called in this run, and the
// running entry is not called again; Clear ends the run once the running callback returns.
// (Changes made to an adopted list directly, not through an action list, are not followed.)
// An error from a callback passes out at once: the later entries are not called, and
// RunAndClear then leaves the list as it was. A callback may destroy the action list that
// runs it: Run keeps the list alive to the end of its walk (RunAndClear must not be used so).
//
// No lock: a list is used from one thread at a time, and its callbacks run on that thread.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "foundation/Delegate.h"
#include "foundation/Errors.h"
#include "foundation/List.h"

namespace Tarvex::Collections {

namespace detail {

// A run in progress over one list, on this thread. The action lists tell the runs of a list
// about each change they make to it, so that a run keeps its place.
struct ActionRun {
    explicit ActionRun(const void* list);
    ~ActionRun();
    ActionRun(const ActionRun&) = delete;
    ActionRun& operator=(const ActionRun&) = delete;

    const void* list;
    std::ptrdiff_t position = 0;  // of the running entry
    bool ended = false;
};

void ActionInserted(const void* list, std::size_t index);
void ActionRemoved(const void* list, std::size_t index);
void ActionsCleared(const void* list);

}  // namespace detail

template <class... Args>
class OActions {
    static_assert(sizeof...(Args) <= 4, "action lists take at most four arguments");

public:
    using Callback = Delegate<void(Args...)>;

    OActions() = default;
    // Adopts `acs` itself.
    explicit OActions(List<Callback> acs) : _listAc(std::move(acs)) {}

    // Entries, empty callbacks included.
    std::int32_t Count() const { return _listAc.Count(); }

    // Inserts `ac` before position `index` (0 to Count) unless an equal callback is there; an
    // index outside that range then throws ArgumentOutOfRangeError.
    void Insert(std::int32_t index, const Callback& ac) {
        auto& items = _listAc.Items();
        if (IndexOf(ac) >= 0) return;
        if (index < 0 || static_cast<std::size_t>(index) > items.size()) throw ArgumentOutOfRangeError("index");
        items.insert(items.begin() + index, ac);
        detail::ActionInserted(&items, static_cast<std::size_t>(index));
    }
    // Appends `ac` unless an equal callback is there.
    void Add(const Callback& ac) {
        if (IndexOf(ac) >= 0) return;
        _listAc.push_back(ac);
    }
    // Removes the entry equal to `ac`, if any.
    void Remove(const Callback& ac) {
        const std::ptrdiff_t at = IndexOf(ac);
        if (at < 0) return;
        auto& items = _listAc.Items();
        items.erase(items.begin() + at);
        detail::ActionRemoved(&items, static_cast<std::size_t>(at));
    }
    void Clear() {
        auto& items = _listAc.Items();
        items.clear();
        detail::ActionsCleared(&items);
    }

    void Run(Args... args) {
        const List<Callback> list = _listAc;  // kept alive even if a callback destroys this object
        auto& items = list.Items();
        detail::ActionRun run(&items);
        for (; !run.ended && run.position < static_cast<std::ptrdiff_t>(items.size()); ++run.position) {
            const Callback ac = items[static_cast<std::size_t>(run.position)];  // it may remove itself
            if (ac) ac(args...);
        }
    }
    // Run, then Clear (entries added during the run are removed too).
    // clang-format off
    void RunAndClear(Args... args)
        requires(sizeof...(Args) != 2)
    {
        // clang-format on
        Run(args...);
        Clear();
    }

private:
    std::ptrdiff_t IndexOf(const Callback& ac) const {
        const auto& items = _listAc.Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == ac) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }

    List<Callback> _listAc;
};

}  // namespace Tarvex::Collections
