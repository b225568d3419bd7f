#pragma once
// "tarvex serve": the embedded static content server.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

void AddServeCommand(CLI::App& app);

}  // namespace Tarvex::Tool
