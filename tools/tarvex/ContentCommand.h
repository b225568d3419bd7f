#pragma once
// "tarvex content build": a content set for the update from a content tree by part.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

void AddContentCommand(CLI::App& app);

}  // namespace Tarvex::Tool
