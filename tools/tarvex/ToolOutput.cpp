#include "ToolOutput.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace Tarvex::Tool {

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    return out;
}

void Fail(std::string_view command, std::string_view message) {
    std::cerr << "tarvex " << command << ": " << message << "\n";
    throw CLI::RuntimeError(1);
}

}  // namespace Tarvex::Tool
