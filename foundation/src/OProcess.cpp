/*
 * Starts child processes from a program name and one argument string, and collects their exit
 * codes. StartProcess splits the string into argv, spawns the child and returns a Process holding
 * its pid; WaitForExit and HasExited then share the cached _exited and _exitCode.
 */
#include "foundation/OProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

#include "foundation/Errors.h"

extern char** environ;

namespace Tarvex::IO {

namespace detail {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    // inArgument is kept apart from the text so that a pair of quotes with nothing between them
    // still yields an empty argument.
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < commandLine.size();) {
        const char c = commandLine[i];
        if (c == ' ' || c == '\t') {  // line breaks are argument text, as on Windows
            if (quoted) {
                current.push_back(c);
            } else if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < commandLine.size() && commandLine[i] == '\\') ++slashes, ++i;
            if (i < commandLine.size() && commandLine[i] == '"') {
                // Backslashes are special just before a quote, where each pair yields one. Three
                // and a quote give one backslash and a literal quote; two and a quote give one
                // backslash, and the quote then toggles quoting.
                current.append(slashes / 2, '\\');
                if (slashes % 2) {
                    current.push_back('"');
                    ++i;
                }
                // an even count leaves the quote to act as a quote
            } else {
                current.append(slashes, '\\');
            }
        } else if (c == '"') {
            // Inside quotes a doubled quote is a literal one, so "a""b" yields a"b.
            if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                current.push_back('"');
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current.push_back(c);
            ++i;
        }
    }
    // An unclosed quote is no error; the text up to the end forms the last argument.
    if (inArgument) args.push_back(std::move(current));
    return args;
}

}  // namespace detail

int Process::WaitForExit() {
    // A child can be reaped once, and a second waitpid would fail, so the cached result answers
    // later calls.
    while (!_exited) {
        int status = 0;
        const pid_t r = ::waitpid(_id, &status, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IOError("cannot wait for process " + std::to_string(_id) + ": " +
                          std::generic_category().message(errno));
        }
        _exited = true;
        // Death by signal is reported as 128 plus its number: SIGKILL, 9, gives 137.
        _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return _exitCode;
}

bool Process::HasExited() {
    if (_exited) return true;
    int status = 0;
    // WNOHANG returns 0 while the child runs, and nothing is cached until its pid comes back.
    if (::waitpid(_id, &status, WNOHANG) == _id) {
        _exited = true;
        _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return _exited;
}

Process OProcess::StartProcess(const std::string& name, const std::string& aguments) {
    std::vector<std::string> args = detail::SplitCommandLine(aguments);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    // argv points into name and args, so both must stay alive and unchanged until the spawn
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A bare name is searched for in PATH; one containing a slash is used as a path.
    const int error = name.find('/') == std::string::npos
                          ? ::posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ)
                          : ::posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw IOError("cannot start " + name + ": " + std::generic_category().message(error));
    return Process(pid);
}

}  // namespace Tarvex::IO
