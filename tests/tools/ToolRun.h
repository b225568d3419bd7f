#pragma once
// Runs the tarvex tool and collects what it printed.

#include <sys/wait.h>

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

}  // namespace ToolRun
