#pragma once
// Stopping a long command cleanly: SIGINT (Ctrl-C) and SIGTERM are only recorded, and the
// command, which looks at StopRequested between steps, ends its work and then calls
// EndStopped, which prints the command's one line and ends with 130 (SIGINT) or 143 (SIGTERM).
//
// Threads: the handler only stores the signal's number; any thread may read it.

#include <string_view>

namespace Tarvex::Tool {

// Records SIGINT and SIGTERM from now on instead of ending the process.
void CatchStopSignals();

// Whether SIGINT or SIGTERM arrived since CatchStopSignals.
bool StopRequested();

// The status of a command stopped by the signal that arrived: 128 + its number (130, 143).
int StopStatus();

// Prints "tarvex <command>: <why it stopped>; <what>" and ends the command with StopStatus().
[[noreturn]] void EndStopped(std::string_view command, std::string_view what);

}  // namespace Tarvex::Tool
