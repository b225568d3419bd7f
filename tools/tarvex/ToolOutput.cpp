#include "ToolOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ios>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "engine/services/Log.h"

namespace Tarvex::Tool {

namespace detail {

// What is on the terminal's last line: the bar's text while one is drawn. Guards stdout and
// stderr writes of the tool's printing and of the log sink. The tool's only output state
// kept for the whole process, as the two streams it orders are: the engine's log sink writes
// through it from any thread, and no command owns the log.
struct Terminal {
    std::mutex mutex;
    bool barDrawn = false;
    std::string bar;
};

Terminal& TheTerminal() {
    static Terminal terminal;
    return terminal;
}

// With the terminal's lock held: takes the bar off its line.
void ClearBar(Terminal& t) {
    if (!t.barDrawn) return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
}

// With the terminal's lock held: draws the bar again, on the line the cursor is at.
void RedrawBar(Terminal& t) {
    if (!t.barDrawn) return;
    std::fputs(("\r" + t.bar + "\033[K").c_str(), stdout);
    std::fflush(stdout);
}

// Writes text (ending in a line break) to `stream` between taking the bar off and drawing it
// again; with `last`, the bar stays off (the command ends with this line).
void WriteAroundBar(std::FILE* stream, std::string_view text, bool last = false) {
    auto& t = TheTerminal();
    std::lock_guard lock(t.mutex);
    ClearBar(t);
    if (last) t.barDrawn = false;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    RedrawBar(t);
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// The engine log on standard error, from the chosen level up, around the bar.
class TerminalLogSink final : public Engine::LogSink {
public:
    explicit TerminalLogSink(Engine::LogLevel lowest) : _lowest(lowest) {}
    void Write(Engine::LogLevel level, std::string_view text, const Engine::Object*) override {
        if (level < _lowest) return;
        std::string line = "[";
        line += Engine::LevelName(level);
        line += "] ";
        // A line break inside the text ("\r\n" in some messages) is one; a lone carriage return
        // would send the terminal back over what it just wrote.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            line += text[i] == '\r' ? '\n' : text[i];
        }
        while (line.ends_with('\n') || line.ends_with(' ')) line.pop_back();
        line += '\n';
        WriteAroundBar(stderr, line);
    }

private:
    Engine::LogLevel _lowest;
};

}  // namespace detail

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    return out;
}

std::string CommandName(const CLI::App& command) {
    std::string name;
    for (const CLI::App* c = &command; c && c->get_parent(); c = c->get_parent()) name = " " + c->get_name() + name;
    return "tarvex" + name;
}

void PrintError(std::string_view command, std::string_view message) {
    std::string line = command.starts_with("tarvex") ? std::string(command) : "tarvex " + std::string(command);
    line += ": " + detail::OneLine(message) + "\n";
    detail::WriteAroundBar(stderr, line, true);
}

void Fail(std::string_view command, std::string_view message) {
    PrintError(command, message);
    throw CLI::RuntimeError(1);
}

std::string Explain(const std::exception& failure) {
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        std::string what = fs->code().message();
        if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
        if (fs->path1().empty()) return what;
        return fs->path1().string() + (fs->path2().empty() ? "" : " -> " + fs->path2().string()) + ": " + what;
    }
    if (const auto* io = dynamic_cast<const std::ios_base::failure*>(&failure))
        return "a file could not be read or written: " + io->code().message();
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return "out of memory";
    return failure.what();
}

std::string UsageError(const CLI::App& root, const CLI::ParseError& error, std::string& command) {
    const CLI::App* deepest = &root;
    for (auto subs = deepest->get_subcommands(); !subs.empty(); subs = deepest->get_subcommands())
        deepest = subs.front();
    command = CommandName(*deepest);
    const std::string help = "; see '" + command + " --help'";
    // What was left over, at the command that took it or any command above.
    std::vector<std::string> rest;
    for (const CLI::App* c = deepest; c && rest.empty(); c = c->get_parent()) rest = c->remaining();
    const bool wantsCommand = !deepest->get_subcommands({}).empty();
    auto commandNames = [&] {
        std::string names;
        for (const auto* sub : deepest->get_subcommands({}))
            if (!sub->get_group().empty()) names += (names.empty() ? "" : ", ") + sub->get_name();
        return names;
    };
    const bool extras = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    const bool required = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
    if (extras || (required && wantsCommand && deepest->get_subcommands().empty())) {
        auto option = std::find_if(rest.begin(), rest.end(), [](const std::string& a) { return a.starts_with("-"); });
        if (option != rest.end()) return "unknown option '" + Printable(*option) + "'" + help;
        if (!rest.empty() && wantsCommand)
            return "unknown command '" + Printable(rest.front()) + "' (there are " + commandNames() + ")" + help;
        if (!rest.empty()) return "unexpected argument '" + Printable(rest.front()) + "'" + help;
        if (wantsCommand) return "a command is needed (" + commandNames() + ")" + help;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // "--server: 1 required TEXT missing": the option wants its value.
        const std::string what = error.what();
        if (auto colon = what.find(':'); colon != std::string::npos && what.find("missing") != std::string::npos)
            return what.substr(0, colon) + ": the value is missing" + help;
    }
    return detail::OneLine(error.what()) + help;
}

CLI::Validator ExistingFile() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::error_code ec;
            const auto status = std::filesystem::status(path, ec);
            if (!std::filesystem::exists(status)) return "cannot open " + path + ": no such file";
            if (std::filesystem::is_directory(status)) return "cannot open " + path + ": it is a folder, not a file";
            // A pipe or a device could block the command or feed it without end.
            if (!std::filesystem::is_regular_file(status)) return "cannot open " + path + ": it is not a regular file";
            return {};
        },
        "FILE");
}

CLI::Validator ExistingFolder() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            std::error_code ec;
            const auto status = std::filesystem::status(path, ec);
            if (!std::filesystem::exists(status)) return "no such folder: " + path;
            if (!std::filesystem::is_directory(status)) return path + " is a file, not a folder";
            return {};
        },
        "DIR");
}

std::string FormatSize(std::int64_t bytes) {
    const char* units[] = {"KiB", "MiB", "GiB"};
    if (bytes < 1024 && bytes > -1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    int unit = -1;
    while (unit < 2 && (value >= 1024 || value <= -1024)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 2 ? "%.2f %s" : "%.1f %s", value, units[unit]);
    return text;
}

void SetUpLog(Verbosity verbosity) {
    const auto lowest = verbosity == Verbosity::Quiet     ? Engine::LogLevel::Error
                        : verbosity == Verbosity::Verbose ? Engine::LogLevel::Info
                                                          : Engine::LogLevel::Warning;
    Engine::Log::SetSinks({std::make_shared<detail::TerminalLogSink>(lowest)});
}

ProgressBar::ProgressBar() : _enabled(::isatty(STDOUT_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Done(); }

void ProgressBar::Show(double share, std::string_view text) {
    if (!_enabled) return;
    constexpr int width = 30;
    const int filled = std::clamp(static_cast<int>(share * width + 0.5), 0, width);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(width - filled), ' ') + "] " + std::string(text);
    auto& t = detail::TheTerminal();
    std::lock_guard lock(t.mutex);
    t.bar = std::move(line);
    t.barDrawn = true;
    detail::RedrawBar(t);
}

void ProgressBar::Done() {
    auto& t = detail::TheTerminal();
    std::lock_guard lock(t.mutex);
    if (!t.barDrawn) return;
    std::fputs("\n", stdout);
    std::fflush(stdout);
    t.barDrawn = false;
    t.bar.clear();
}

void PrintLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    detail::WriteAroundBar(stdout, text);
}

nlohmann::ordered_json JsonEvent(std::string_view event) {
    nlohmann::ordered_json line;
    line["schema"] = JsonSchema;
    line["event"] = event;
    return line;
}

void PrintJson(const nlohmann::ordered_json& object) {
    PrintLine(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace Tarvex::Tool
