#pragma once
// "tarvex load": asks the load manager for logical paths and prints what each callback got.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

// How long "tarvex load" waits for its loads by default (--timeout): a server that never
// answers ends the command with the loads still open failed, not a wait without end.
constexpr double DefaultLoadTimeoutSeconds = 30;

void AddLoadCommand(CLI::App& app);

}  // namespace Tarvex::Tool
