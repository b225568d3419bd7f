#include "foundation/SharedRandom.h"

#include <mutex>
#include <random>

namespace Tarvex {

namespace {

struct Source {
    std::mutex lock;  // guards `generator`
    std::mt19937 generator{std::random_device{}()};
};

Source& TheSource() {
    static Source source;
    return source;
}

}  // namespace

float SharedRandom::Range(float min, float max) {
    Source& source = TheSource();
    std::uint32_t draw;
    {
        std::lock_guard guard(source.lock);
        draw = source.generator();
    }
    // Every draw maps onto [0, 1] with both ends reachable; in double the result stays within
    // the bounds once rounded back to float.
    double u = static_cast<double>(draw) / static_cast<double>(std::mt19937::max());
    return static_cast<float>(static_cast<double>(min) + (static_cast<double>(max) - min) * u);
}

void SharedRandom::Seed(std::uint32_t seed) {
    Source& source = TheSource();
    std::lock_guard guard(source.lock);
    source.generator.seed(seed);
}

}  // namespace Tarvex
