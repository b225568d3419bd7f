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
    const RoutineState* r = e.state;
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

void TimeQueue::Merge() {
    // Waits begun together mostly share their length (every routine of a kind repeats one wait),
    // so the staged waits go to their lanes in runs of one length: one lane found per run.
    const size_t n = _staged.size();
    for (size_t i = 0; i < n;) {
        const Ticks length = _stagedLength[i];
        size_t end = i + 1;
        while (end < n && _stagedLength[end] == length) ++end;
        PushRun(LaneFor(_staged[i].state, length), i, end);
        i = end;
    }
    _staged.clear();
    _stagedLength.clear();
    if (_stale > 64 && _stale * 2 > _count) Sweep();
}

void TimeQueue::PushRun(uint32_t laneIndex, size_t first, size_t last) {
    Lane& lane = _lanes[laneIndex];
    const bool wasEmpty = lane.Empty();
    const size_t before = lane.entries.size();
    if (_stale == 0 && !lane.mixed) {
        // Waits of one length join in due order (the clock never goes back), so a queue
        // serves, and with no routine stopped every entry is live: the run joins in one copy.
        lane.entries.insert(lane.entries.end(), _staged.begin() + static_cast<std::ptrdiff_t>(first),
                            _staged.begin() + static_cast<std::ptrdiff_t>(last));
    } else {
        for (size_t i = first; i < last; ++i) {
            const Entry& e = _staged[i];
            if (_stale > 0 && !Live(e)) {
                --_stale;
                continue;
            }
            lane.entries.push_back(e);
            if (lane.mixed) std::push_heap(lane.entries.begin(), lane.entries.end(), EntryAfter{});
        }
    }
    if (lane.entries.size() == before) return;
    _count += lane.entries.size() - before;
    if (wasEmpty) {
        _laneHeap.push_back(KeyOf(laneIndex));
        SiftUp(_laneHeap.size() - 1);
    } else if (lane.mixed) {
        const auto slot = static_cast<size_t>(lane.heapSlot);  // its first entry may have become earlier
        _laneHeap[slot] = KeyOf(laneIndex);
        SiftUp(slot);
    }
}

size_t TimeQueue::TakeDue(uint32_t laneIndex, Ticks now) {
    Lane& lane = _lanes[laneIndex];
    if (lane.mixed) {
        _due.push_back(lane.Front());
        std::pop_heap(lane.entries.begin(), lane.entries.end(), EntryAfter{});
        lane.entries.pop_back();
        if (!_runs.empty() && _runs.back().lane == kInDue)
            ++_runs.back().last;
        else
            _runs.push_back({kInDue, _due.size() - 1, _due.size()});
        return 1;
    }
    // The lane's due entries up to the first entry of the next lane in line (one of the top's
    // children in the heap of lanes): all of them come before every other lane's entries.
    const HeapSlot* next = nullptr;
    if (_laneHeap.size() > 1) next = &_laneHeap[1];
    if (_laneHeap.size() > 2 && SlotBefore(_laneHeap[2], *next)) next = &_laneHeap[2];
    const Entry* first = lane.entries.data() + lane.head;
    const Entry* end = lane.entries.data() + lane.entries.size();
    const Entry* last = first + 1;  // the front is due and first in line
    if (next)
        while (last != end && last->due <= now &&
               (last->due < next->due || (last->due == next->due && last->seq < next->seq)))
            ++last;
    else
        while (last != end && last->due <= now) ++last;
    // Left in place: the lane is tidied once they have resumed.
    const auto taken = static_cast<size_t>(last - first);
    _runs.push_back({laneIndex, lane.head, lane.head + taken});
    lane.head += taken;
    return taken;
}

void TimeQueue::DropTaken(Lane& lane) {
    if (lane.head == lane.entries.size()) {
        lane.entries.clear();  // keeps the capacity
        lane.head = 0;
    } else if (lane.head >= 4096 && lane.head * 2 >= lane.entries.size()) {
        lane.entries.erase(lane.entries.begin(), lane.entries.begin() + static_cast<std::ptrdiff_t>(lane.head));
        lane.head = 0;
    }
}

void TimeQueue::ResumeDue(Ticks now) {
    // First every due entry, in order, as runs of a lane's entries (resuming only stages new
    // waits, so the lanes cannot change meanwhile and the runs resume where they lie); then
    // they resume in order.
    while (!_laneHeap.empty() && _laneHeap[0].due <= now) {
        const uint32_t laneIndex = _laneHeap[0].lane;
        _count -= TakeDue(laneIndex, now);
        Lane& lane = _lanes[laneIndex];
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
    }
    for (const Run& run : _runs) {
        const Entry* entries = run.lane == kInDue ? _due.data() : _lanes[run.lane].entries.data();
        ResumeRun(entries + run.first, entries + run.last);
    }
    for (const Run& run : _runs)
        if (run.lane != kInDue) DropTaken(_lanes[run.lane]);
    _runs.clear();
    _due.clear();
}

void TimeQueue::ResumeRun(const Entry* first, const Entry* last) {
    // The memory of the routines next in line is fetched ahead, so that their cache misses
    // overlap instead of following one another: states kStateAhead entries ahead, frames
    // (found through the states, by then in cache) kFrameAhead entries ahead.
    constexpr size_t kStateAhead = 16, kFrameAhead = 8;
    const auto n = static_cast<size_t>(last - first);
    for (size_t i = 0; i < std::min(n, kStateAhead); ++i) __builtin_prefetch(first[i].state);
    for (size_t i = 0; i < n; ++i) {
        if (i + kStateAhead < n) __builtin_prefetch(first[i + kStateAhead].state);
        if (i + kFrameAhead < n) {
            const RoutineState* ahead = first[i + kFrameAhead].state;
            if (ahead->resumePoint) __builtin_prefetch(ahead->resumePoint.address());
        }
        const Entry& e = first[i];
        if (_stale == 0 || Live(e))
            Core::Resume(e.state);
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
    _stagedLength.clear();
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
