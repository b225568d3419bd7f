#pragma once
// The routines waiting on the game clock, in the order they come due: (due time, then the
// order the waits began).
//
// Routines mostly repeat the same wait (a movie player steps every 0.04 s), and waits of one
// length begun in time order come due in that order. So waits are kept in lanes, one per
// length, each a plain queue in due order; a small heap over the lanes' first entries merges
// them. Inserting and taking are O(1) within a lane, and the heap is touched once per run of
// a lane's entries (per run of one length staged, per run of due entries that no other lane's
// entry comes between), so one length costs no heap work per entry. Lengths beyond the lane
// limit share one mixed lane kept as a heap.
//
// A wait joins the queue at the beginning of the frame after the one it began in (Stage, then
// Merge), so no wait comes due in the frame that began it; it also keeps the lanes still while
// the due entries resume, which they do where they lie. Entries of stopped routines stay until
// they reach the front, or are swept out when they make up most of the queue.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Time.h"

namespace Engine::detail {

struct RoutineState;

class TimeQueue {
public:
    TimeQueue();

    // A wait of `length` begun at `now` by the routine `state` with wait key `seq`.
    void Stage(Ticks now, Ticks length, uint64_t seq, RoutineState* state) {
        _staged.push_back({now + length, seq, state});
        _stagedLength.push_back(length);
    }
    // A routine with a queued or staged wait stopped.
    void NoteStale() { ++_stale; }
    // Moves the staged waits into their lanes.
    void Merge();
    // Resumes, in order, every routine whose wait is due at `now`.
    void ResumeDue(Ticks now);
    void Clear();

    size_t size() const { return _count + _staged.size(); }

private:
    struct Entry {
        Ticks due;
        uint64_t seq;
        RoutineState* state;  // states never move
    };
    struct Lane {
        Ticks length = 0;
        std::vector<Entry> entries;  // a queue from `head` on, or (the mixed lane) a heap
        size_t head = 0;
        int32_t heapSlot = -1;  // place in _laneHeap; -1 while empty
        bool mixed = false;
        bool listedEmpty = false;  // in _emptyLanes
        bool Empty() const { return head == entries.size(); }
        const Entry& Front() const { return entries[head]; }
    };

    static constexpr size_t kMaxLanes = 256;  // lanes of their own length, besides the mixed one

    static bool Before(const Entry& a, const Entry& b) {
        if (a.due != b.due) return a.due < b.due;
        return a.seq < b.seq;
    }
    static bool Live(const Entry& e);

    // A lane with entries, keyed by a copy of its first entry: sifting reads only this array.
    struct HeapSlot {
        Ticks due;
        uint64_t seq;
        uint32_t lane;
    };
    static bool SlotBefore(const HeapSlot& a, const HeapSlot& b) {
        if (a.due != b.due) return a.due < b.due;
        return a.seq < b.seq;
    }
    HeapSlot KeyOf(uint32_t lane) const {
        const Entry& front = _lanes[lane].Front();
        return {front.due, front.seq, lane};
    }

    uint32_t LaneFor(RoutineState* r, Ticks length);
    // Moves the staged waits [first, last), all of one length, into the lane.
    void PushRun(uint32_t lane, size_t first, size_t last);
    // Takes the due entries of the lane at the top of the heap that come before every other
    // lane's, as a run in _runs; gives their count.
    size_t TakeDue(uint32_t lane, Ticks now);
    // Frees the room of the entries taken from the lane, once they have resumed.
    void DropTaken(Lane& lane);
    void ResumeRun(const Entry* first, const Entry* last);
    void SiftUp(size_t slot);
    void SiftDown(size_t slot);
    void Place(size_t slot, const HeapSlot& key);
    void Sweep();
    void ListEmpty(uint32_t lane);

    std::vector<Entry> _staged;        // as they will be queued, so that a run moves in one copy
    std::vector<Ticks> _stagedLength;  // the length of each staged wait
    // Due entries to resume, in order: [first, last) of a lane's entries, or of _due (taken
    // from the mixed lane, whose heap moves them).
    struct Run {
        uint32_t lane;
        size_t first, last;
    };
    static constexpr uint32_t kInDue = UINT32_MAX;
    std::vector<Run> _runs;
    std::vector<Entry> _due;
    std::vector<Lane> _lanes;  // lane 0 is the mixed one
    std::unordered_map<Ticks, uint32_t> _laneOf;
    // clang-format off
    std::vector<HeapSlot> _laneHeap;  // the lanes with entries, by their first entry
    std::vector<uint32_t> _emptyLanes;  // lanes that were empty when listed, to take over
    size_t _count = 0;                // entries in lanes
    size_t _stale = 0;                // entries of stopped routines, staged or in lanes
};
// clang-format on

}  // namespace Engine::detail
