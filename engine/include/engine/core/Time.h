#pragma once
// The engine's clocks.
//
// Game time advances once per frame, by the frame's delta: the fixed step a test asks for
// (StepFrame), or the real time elapsed since the previous frame, at most maximumDeltaTime
// (RunRealtime). It is kept in whole microseconds, so equal steps add up exactly.
// Real time comes from a RealClock, the system's steady clock unless a test installs another.
// Everything here is for the main thread.

#include <cstdint>
#include <memory>

namespace Engine {

// Microseconds.
using Ticks = int64_t;
inline constexpr Ticks TicksPerSecond = 1'000'000;

// Seconds to ticks, rounded to the nearest microsecond (so 0.04f, which is a little less
// than 0.04, gives exactly 40000).
Ticks SecondsToTicks(double seconds) noexcept;
inline double TicksToSeconds(Ticks ticks) noexcept { return static_cast<double>(ticks) / TicksPerSecond; }

// A source of real time: a monotonic clock and a way to wait for it.
class RealClock {
public:
    virtual ~RealClock() = default;
    virtual Ticks Now() = 0;
    // Returns once Now() >= when (at once when that is already so).
    virtual void SleepUntil(Ticks when) = 0;
};

struct Time {
    // Game time of the current frame (of the last frame between frames); 0 before the first.
    static double time() noexcept;
    static Ticks timeTicks() noexcept;
    // The current frame's step.
    static double deltaTime() noexcept;
    static Ticks deltaTicks() noexcept;
    // Frames begun since start (1 during the first frame).
    static int64_t frameCount() noexcept;
    // Real seconds since start (since the last reset).
    static double realtimeSinceStartup();

    // The largest step RunRealtime takes, however long a frame really took (default 1/3 s).
    static double maximumDeltaTime() noexcept;
    static void SetMaximumDeltaTime(double seconds) noexcept;

    // Installs the real-time source (null: the system's steady clock). Real time since start
    // counts from this call.
    static void SetRealClock(std::shared_ptr<RealClock> clock);
    static RealClock& realClock();
};

}  // namespace Engine
