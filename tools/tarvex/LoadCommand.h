#pragma once
// "tarvex load": asks the load manager for logical paths and prints what each callback got.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

void AddLoadCommand(CLI::App& app);

}  // namespace Tarvex::Tool
