#pragma once
// Starts an external program directly (no shell, no elevation), in the current directory,
// with the standard streams and environment of this process.
//
// Arguments given as one text are split as a command line is on Windows (the rules that
// game tools' command lines are written for): spaces and tabs separate arguments (line
// breaks and other white space are part of an argument); a double
// quote starts or ends a quoted part in which white space is kept; two double quotes inside a
// quoted part are one literal quote; 2n backslashes before a quote give n backslashes and the
// quote acts as above, 2n + 1 backslashes before a quote give n backslashes and a literal
// quote; other backslashes are literal. Nothing is handed to a shell, so no text of an
// argument can change which program runs.
//
// Any thread may start processes; a Process object is used by one thread at a time.

#include <sys/types.h>

#include <string>
#include <vector>

namespace Tarvex::IO {

// A started program.
class Process {
public:
    explicit Process(pid_t id) : _id(id) {}
    pid_t Id() const { return _id; }
    // Waits for the program to end; its exit code, or 128 + the signal that ended it.
    int WaitForExit();
    // Whether it has ended (without waiting).
    bool HasExited();

private:
    pid_t _id;
    bool _exited = false;
    int _exitCode = 0;
};

class OProcess {
public:
    OProcess() = default;

    // Starts `name` (a path, or a program looked up in PATH when it holds no "/") with the
    // arguments of the command line `aguments`. A program that cannot be started is an
    // IOError.
    static Process StartProcess(const std::string& name, const std::string& aguments);
    static Process StartProcess(const std::string& name) { return StartProcess(name, std::string()); }
};

namespace detail {
// The arguments of a command line, split by the rules above.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
}  // namespace detail

}  // namespace Tarvex::IO
