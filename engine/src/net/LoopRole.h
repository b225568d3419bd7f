#pragma once
// The driving of an event loop as a role that the loop's threads take in turn, one at a time,
// so that the thread whose round finds events can leave the loop, deliver them itself with no
// wake-up, and take the loop back. The states and their moves (the table in
// engine/net/HttpClient.h):
//
//   Free       nobody drives; a loop thread is on its way to take it (an idle one is woken, or
//              a new one started when every loop thread is busy delivering).
//   Driven     the driver runs rounds of the loop. When a round finds events the driver hands
//              the loop off (HandOff) and becomes its holder.
//   HandedOff  the holder delivers; it takes the loop back when its handlers return. Once it
//              has had the loop for HandOverAfter the watcher frees the loop; a holder that is
//              about to wait for the loop's own work frees it at once (HandOver).
//
// PassLocked is the one place where the state changes. Stop ends the role: a driver ends with its
// next round; a loop that is free or handed off is taken by the stopping thread for that last
// round.
//
// Threads: the loop threads and the watcher are the role's own. Nudge and HandOver may be
// called from any thread; Stopping and HandOff by the driver (the thread inside drive).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine::detail {

class LoopRole {
public:
    using Clock = std::chrono::steady_clock;
    // How long a holder keeps the loop before the watcher frees it for another thread.
    static constexpr std::chrono::milliseconds HandOverAfter{2};
    // How long the watcher looks at the loop after the last hand-off before it sleeps.
    static constexpr std::chrono::seconds WatchFor{1};

    // drive: runs rounds of the loop until one finds events, then hands the loop off and, when
    // that is granted, delivers them and returns; once Stopping, runs a last round and
    // returns. wake: makes a driver that waits inside a round look again (from any thread).
    LoopRole(std::function<void()> drive, std::function<void()> wake);
    ~LoopRole();  // stops, when Stop has not been called
    LoopRole(const LoopRole&) = delete;
    LoopRole& operator=(const LoopRole&) = delete;

    // Starts the watcher and the first loop thread, which drives at once.
    void Start();
    // Ends the role and waits for its threads. Not from a loop thread.
    void Stop();
    // There is new work for the loop: a driver waiting inside a round looks at it now.
    void Nudge();
    // The calling thread is about to wait for the loop's work: when it holds the loop handed
    // off, it frees the loop now.
    void HandOver();
    // The driver leaves the loop to deliver the events it found. False once stopping: the
    // driver then goes on driving (and so runs its last round).
    bool HandOff();
    bool Stopping() const;

private:
    enum class State { Free, Driven, HandedOff };

    void PassLocked(State to);
    bool MayTakeLocked() const;
    void Serve();  // a loop thread
    void Watch();  // the watcher

    const std::function<void()> _drive;
    const std::function<void()> _wake;

    mutable std::mutex _mutex;             // guards every field below
    std::condition_variable _loopWake;     // idle loop threads: the loop is free, or stop
    std::condition_variable _watcherWake;  // the watcher: a hand-off while it sleeps, or stop
    State _state = State::Free;
    bool _stopping = false;
    std::thread::id _holder;  // the thread that holds the loop handed off
    Clock::time_point _due;   // when the watcher frees the loop from its holder
    Clock::time_point _lastHandOff;
    bool _watcherAsleep = false;  // the watcher sleeps until woken
    size_t _idleThreads = 0;
    std::thread _watcher;
    std::vector<std::thread> _threads;  // the loop threads
};

}  // namespace Engine::detail
