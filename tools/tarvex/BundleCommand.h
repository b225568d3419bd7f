#pragma once
// "tarvex bundle": builds asset bundles from source folders and lists them.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

// Adds the "bundle" subcommand, with "build" and "list", to the tool's command line.
void AddBundleCommand(CLI::App& app);

}  // namespace Tarvex::Tool
