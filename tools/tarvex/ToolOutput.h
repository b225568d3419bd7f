#pragma once
// What the tool's commands print: data from files made safe for a terminal, and the one error
// line a command ends with. Main thread only (the commands run there).

#include <string>
#include <string_view>

namespace Tarvex::Tool {

// Names and keys are data from the file: control characters are not passed to the terminal.
std::string Printable(std::string_view text);

// Prints "tarvex <command>: <message>" on standard error and ends the command with status 1.
[[noreturn]] void Fail(std::string_view command, std::string_view message);

}  // namespace Tarvex::Tool
