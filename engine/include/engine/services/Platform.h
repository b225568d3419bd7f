#pragma once
// What the engine reports of the machine, with overrides so tests can fix the answers.

#include <optional>

namespace Engine::Platform {

// The logical processors the platform reports, or the override when one is set.
int ProcessorCount();
// The real count, never overridden (at least 1).
int HardwareProcessorCount();
// Sets (or with nullopt removes) the override of ProcessorCount.
void SetProcessorCountOverride(std::optional<int> count);

}  // namespace Engine::Platform
