#pragma once
// Runs the tarvex tool and collects what it printed: through pipes, or on a pseudo-terminal
// (standard output and standard error both on it, as a user at a terminal sees them).

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace ToolRun {

struct Output {
    int status = -1;
    std::vector<std::string> lines;  // standard output, line by line
    std::string errors;              // standard error
};

// Quotes an argument for the shell.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline Output Run(const std::vector<std::string>& args, const std::string& errFile) {
    std::string command = Quote(TARVEX_TOOL);
    for (const auto& a : args) command += " " + Quote(a);
    command += " 2>" + Quote(errFile);
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            out.lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) out.lines.push_back(line);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* err = std::fopen(errFile.c_str(), "rb")) {
        for (int c; (c = std::fgetc(err)) != EOF;) out.errors += static_cast<char>(c);
        std::fclose(err);
    }
    return out;
}

// What a terminal shows after `bytes`: carriage returns go back to the line's start and
// overwrite, "ESC [ K" clears to the line's end, line breaks end lines.
inline std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        std::string& line = lines.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

struct TerminalOutput {
    int status = -1;
    std::string bytes;                // everything written to the terminal, as written
    std::vector<std::string> screen;  // Screen(bytes)
};

// Runs the tool on a pseudo-terminal until it ends.
inline TerminalOutput RunOnTerminal(const std::vector<std::string>& args) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("cannot open a pseudo-terminal");
    if (pid == 0) {
        std::vector<std::string> copy = args;
        std::string tool = TARVEX_TOOL;
        std::vector<char*> argv{tool.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    TerminalOutput out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) out.bytes.append(buffer, static_cast<size_t>(n));
    ::close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The terminal turns "\n" into "\r\n": as the screen shows it.
    out.screen = Screen(out.bytes);
    return out;
}

}  // namespace ToolRun
