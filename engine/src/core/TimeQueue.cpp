#include "core/TimeQueue.h"

#include <algorithm>

#include "core/Core.h"

namespace Engine::detail {

namespace {
// std heap functions build max-heaps: "after" puts the earliest entry on top.
struct EntryAfter {
    template <class E>
    bool operator()(const E& a, const E& b) const noexcept {
        if (a.due != b.due) return a.due > b.due;
        return a.seq > b.seq;
    }
};
}  // namespace

TimeQueue::TimeQueue() {
    _lanes.emplace_back();
    _lanes[0].mixed = true;
}

bool TimeQueue::Live(const Entry& e) {
    const RoutineState* r = Core::StateAt(e.index);
    return r->inUse && r->waitSeq == e.seq && r->wait == WaitKind::Time;
}

uint32_t TimeQueue::LaneFor(RoutineState* r, Ticks length) {
    if (r->timeLane != 0 && r->timeLane < _lanes.size() && _lanes[r->timeLane].length == length &&
        !_lanes[r->timeLane].mixed)
        return r->timeLane;
    uint32_t lane = 0;
    if (auto it = _laneOf.find(length); it != _laneOf.end()) {
        lane = it->second;
    } else if (_lanes.size() <= kMaxLanes) {
        lane = static_cast<uint32_t>(_lanes.size());
        _lanes.emplace_back();
        _lanes.back().length = length;
        _laneOf.emplace(length, lane);
    } else {
        // Take over a lane of another length that has nothing waiting; else share the mixed one.
        while (!_emptyLanes.empty()) {
            const uint32_t i = _emptyLanes.back();
            _emptyLanes.pop_back();
            _lanes[i].listedEmpty = false;
            if (!_lanes[i].Empty()) continue;
            _laneOf.erase(_lanes[i].length);
            _lanes[i].length = length;
            _laneOf.emplace(length, i);
            lane = i;
            break;
        }
    }
    r->timeLane = lane;
    return lane;
}

void TimeQueue::ListEmpty(uint32_t lane) {
    if (_lanes[lane].mixed || _lanes[lane].listedEmpty) return;
    _lanes[lane].listedEmpty = true;
    _emptyLanes.push_back(lane);
}

void TimeQueue::Place(size_t slot, const HeapSlot& key) {
    _laneHeap[slot] = key;
    _lanes[key.lane].heapSlot = static_cast<int32_t>(slot);
}

void TimeQueue::SiftUp(size_t slot) {
    const HeapSlot key = _laneHeap[slot];
    while (slot > 0) {
        const size_t parent = (slot - 1) / 2;
        if (!SlotBefore(key, _laneHeap[parent])) break;
        Place(slot, _laneHeap[parent]);
        slot = parent;
    }
    Place(slot, key);
}

void TimeQueue::SiftDown(size_t slot) {
    const HeapSlot key = _laneHeap[slot];
    const size_t n = _laneHeap.size();
    for (;;) {
        size_t child = 2 * slot + 1;
        if (child >= n) break;
        if (child + 1 < n && SlotBefore(_laneHeap[child + 1], _laneHeap[child])) ++child;
        if (!SlotBefore(_laneHeap[child], key)) break;
        Place(slot, _laneHeap[child]);
        slot = child;
    }
    Place(slot, key);
}

void TimeQueue::Push(uint32_t laneIndex, const Entry& e) {
    Lane& lane = _lanes[laneIndex];
    const bool wasEmpty = lane.Empty();
    if (lane.mixed) {
        lane.entries.push_back(e);
        std::push_heap(lane.entries.begin(), lane.entries.end(), EntryAfter{});
    } else {
        // Waits of one length join in due order (the clock never goes back), so a queue serves.
        lane.entries.push_back(e);
    }
    ++_count;
    if (wasEmpty) {
        _laneHeap.push_back(KeyOf(laneIndex));
        SiftUp(_laneHeap.size() - 1);
    } else if (lane.mixed) {
        const auto slot = static_cast<size_t>(lane.heapSlot);  // its first entry may have become earlier
        _laneHeap[slot] = KeyOf(laneIndex);
        SiftUp(slot);
    }
}

void TimeQueue::PopFront(Lane& lane) {
    if (lane.mixed) {
        std::pop_heap(lane.entries.begin(), lane.entries.end(), EntryAfter{});
        lane.entries.pop_back();
    } else if (++lane.head == lane.entries.size()) {
        lane.entries.clear();  // keeps the capacity
        lane.head = 0;
    } else if (lane.head >= 4096 && lane.head * 2 >= lane.entries.size()) {
        lane.entries.erase(lane.entries.begin(), lane.entries.begin() + static_cast<std::ptrdiff_t>(lane.head));
        lane.head = 0;
    }
    --_count;
}

void TimeQueue::Merge() {
    for (const Staged& s : _staged) {
        const Entry e{s.due, s.seq, s.index};
        if (_stale > 0 && !Live(e)) {  // with no routine stopped, every entry is live
            if (_stale > 0) --_stale;
            continue;
        }
        Push(LaneFor(Core::StateAt(s.index), s.length), e);
    }
    _staged.clear();
    if (_stale > 64 && _stale * 2 > _count) Sweep();
}

void TimeQueue::ResumeDue(Ticks now) {
    // First every due entry, in order (resuming only stages new waits, so the lanes cannot
    // change meanwhile); then they resume in order, the memory of the routines next in line
    // fetched ahead, so that their cache misses overlap instead of following one another.
    _due.clear();
    while (!_laneHeap.empty() && _laneHeap[0].due <= now) {
        const uint32_t laneIndex = _laneHeap[0].lane;
        Lane& lane = _lanes[laneIndex];
        const Entry e = lane.Front();
        PopFront(lane);
        if (lane.Empty()) {
            lane.heapSlot = -1;
            ListEmpty(laneIndex);
            const HeapSlot last = _laneHeap.back();
            _laneHeap.pop_back();
            if (!_laneHeap.empty()) {
                Place(0, last);
                SiftDown(0);
            }
        } else {
            _laneHeap[0] = KeyOf(laneIndex);
            SiftDown(0);
        }
        _due.push_back(e);
    }
    // Fetched ahead: states kStateAhead entries ahead, frames (found through the states, by
    // then in cache) kFrameAhead entries ahead.
    constexpr size_t kStateAhead = 16, kFrameAhead = 8;
    const size_t n = _due.size();
    for (size_t i = 0; i < std::min(n, kStateAhead); ++i) __builtin_prefetch(Core::StateAt(_due[i].index));
    for (size_t i = 0; i < n; ++i) {
        if (i + kStateAhead < n) __builtin_prefetch(Core::StateAt(_due[i + kStateAhead].index));
        if (i + kFrameAhead < n) {
            const RoutineState* ahead = Core::StateAt(_due[i + kFrameAhead].index);
            if (ahead->resumePoint) __builtin_prefetch(ahead->resumePoint.address());
        }
        const Entry& e = _due[i];
        if (_stale == 0 || Live(e))
            Core::Resume(Core::StateAt(e.index));
        else if (_stale > 0)
            --_stale;
    }
}

// Drops the entries of stopped routines from every lane and rebuilds the heap of lanes.
void TimeQueue::Sweep() {
    _laneHeap.clear();
    _count = 0;
    for (uint32_t i = 0; i < _lanes.size(); ++i) {
        Lane& lane = _lanes[i];
        lane.entries.erase(lane.entries.begin(), lane.entries.begin() + static_cast<std::ptrdiff_t>(lane.head));
        lane.head = 0;
        std::erase_if(lane.entries, [](const Entry& e) { return !Live(e); });
        if (lane.mixed) std::make_heap(lane.entries.begin(), lane.entries.end(), EntryAfter{});
        lane.heapSlot = -1;
        _count += lane.entries.size();
        if (!lane.Empty()) {
            _laneHeap.push_back(KeyOf(i));
            SiftUp(_laneHeap.size() - 1);
        } else {
            ListEmpty(i);
        }
    }
    _stale = 0;
}

void TimeQueue::Clear() {
    _staged.clear();
    _lanes.clear();
    _lanes.emplace_back();
    _lanes[0].mixed = true;
    _laneOf.clear();
    _laneHeap.clear();
    _emptyLanes.clear();
    _count = 0;
    _stale = 0;
}

}  // namespace Engine::detail
