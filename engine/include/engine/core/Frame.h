#pragma once
// The frame loop.
//
// One frame, in this order:
//   1. the clock advances (frame count, game time, delta);
//   2. asynchronous operations finished since the last frame become done (their main-thread
//      completion steps and completed callbacks run, in the order they finished);
//      then the EarlyUpdate hooks;
//   3. Start of the behaviours enabled since the last frame, then Update of every active and
//      enabled behaviour (in the order they were enabled);
//   4. routine resumptions: time waits that have passed (by due time, then in the order they
//      began), next-frame waits, waits for the operations that became done in step 2;
//      then the PreLateUpdate hooks (animation);
//   5. LateUpdate;
//   6. the UiRebuild hooks (graphics marked dirty run their material-modifier chain);
//   7. the Render hooks;
//   8. end-of-frame resumptions;
//   9. deferred destruction (Destroy), in the order asked for.
// A wait or a Start that comes due during a phase is served by a later phase or frame, never by
// the one running, so no frame loops on itself.
//
// Tests step frames by a fixed time; the tool runs in real time at a frame rate. Frames may
// only be run on the main thread, and not from inside a frame or an engine callback.

#include <cstdint>
#include <functional>

namespace Engine {

enum class FramePhase { EarlyUpdate, PreLateUpdate, UiRebuild, Render };

using HookId = uint64_t;

// Adds a callback run once per frame in `phase`, in the order added. Returns its id (never 0).
HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
// Removes a hook (from inside a hook too: it is not called again). False for an unknown id.
bool RemoveFrameHook(HookId id);

// Runs one frame whose step is `seconds` of game time.
void StepFrame(double seconds);
// Runs `count` frames of `seconds` each.
void StepFrames(int count, double seconds);
// Runs frames at `fps` per second of real time until `until()` is true (asked after each
// frame), sleeping between frames; each frame's step is the real time since the last one, at
// most Time::maximumDeltaTime(). A frame that overruns delays the next without bunching them.
// Returns the frames run. Throws std::invalid_argument for fps not above 0.
int64_t RunRealtime(double fps, const std::function<bool()>& until);

// True while a frame runs.
bool InFrame() noexcept;
// True on the engine's main thread: the thread that first used the engine, or that last
// called ResetForTests.
bool IsMainThread() noexcept;

// Tears the engine down to its starting state: every scene object destroyed (with its
// callbacks), every other engine object destroyed, routines, waits, hooks and pending
// operations dropped, the clocks and the application settings reset. Operations still running
// on other threads are never seen as done. The calling thread becomes the main thread.
void ResetForTests();

// Resets the engine when made and again when it goes.
class TestScope {
public:
    TestScope() { ResetForTests(); }
    ~TestScope() { ResetForTests(); }
    TestScope(const TestScope&) = delete;
    TestScope& operator=(const TestScope&) = delete;
};

}  // namespace Engine
