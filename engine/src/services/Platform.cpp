/*
 * Gives the processor count, either the hardware's or a forced one.
 */
#include "engine/services/Platform.h"

#include <atomic>
#include <thread>

namespace Engine::Platform {

namespace {
std::atomic<int> processorOverride{0};  // 0: none
}

int HardwareProcessorCount() {
    unsigned n = std::thread::hardware_concurrency();
    // The standard library returns 0 when it can't tell; callers get at least 1.
    return n == 0 ? 1 : static_cast<int>(n);
}

int ProcessorCount() {
    int forced = processorOverride.load(std::memory_order_relaxed);
    return forced > 0 ? forced : HardwareProcessorCount();
}

void SetProcessorCountOverride(std::optional<int> count) {
    // Null, 0 and negative counts all store 0, which clears the override.
    processorOverride.store(count && *count > 0 ? *count : 0, std::memory_order_relaxed);
}

}  // namespace Engine::Platform
