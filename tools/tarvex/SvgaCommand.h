#pragma once
// "tarvex svga": shows what an SVGA movie holds, and renders it frame by frame.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

// Adds the "svga" subcommand, with "info" and "render", to the tool's command line.
void AddSvgaCommand(CLI::App& app);

}  // namespace Tarvex::Tool
