#pragma once
// The foundation's one shared source of random numbers. It starts from a seed of its own
// (drawn from the system once); tests seed it to get the same draws on every run.
//
// Threads: any thread; a lock guards the generator, so draws from several threads never race
// (their order between threads is then not fixed).

#include <cstdint>

namespace Tarvex {

struct SharedRandom {
    // A float between `min` and `max`, both included (min may be above max).
    static float Range(float min, float max);
    // Restarts the sequence from `seed`.
    static void Seed(std::uint32_t seed);
};

}  // namespace Tarvex
