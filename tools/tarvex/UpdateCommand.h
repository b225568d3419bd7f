#pragma once
// "tarvex update": drives the content update as game code does.

#include <CLI/CLI.hpp>

namespace Tarvex::Tool {

void AddUpdateCommand(CLI::App& app);

}  // namespace Tarvex::Tool
