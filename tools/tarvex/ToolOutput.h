#pragma once
// What the tool's commands print, and how: the one error line a failed command ends with, the
// usage errors of the command line, the engine log at the level the user chose, a progress bar
// that log lines and printed lines never run into, sizes in the unit that fits, and the JSON
// lines of machine output.
//
// Threads: the commands run on the main thread and call everything here from it. The log sink
// that SetUpLog installs may be called from any thread (the engine's workers log too); it and
// the progress bar share one lock, so a log line never lands inside the bar's line.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Tarvex::Tool {

// Names and keys are data from the file: control characters are not passed to the terminal.
std::string Printable(std::string_view text);

// ---- Errors ----------------------------------------------------------------------------------

// The whole command a subcommand belongs to: "tarvex svga info".
std::string CommandName(const CLI::App& command);

// Prints "tarvex <command>: <message>" on standard error, as one line (line breaks in the
// message become spaces). A bar, if one is drawn, is taken off for good: the line is the last.
void PrintError(std::string_view command, std::string_view message);

// Prints the error line of `command` ("svga info", without "tarvex") and ends the command with
// status 1.
[[noreturn]] void Fail(std::string_view command, std::string_view message);

// A failure met by a command, in the tool's words: file-system errors name the step and the
// file, never the standard library's text.
std::string Explain(const std::exception& failure);

// The one line of a command line that does not parse, without the "tarvex <command>: " prefix:
// what is wrong and where to look ("unknown command 'buidl'; see 'tarvex bundle --help'").
// `root` is the tool's App after the failed parse; `command` receives the command's name.
std::string UsageError(const CLI::App& root, const CLI::ParseError& error, std::string& command);

// Checks of arguments with the tool's own words, for CLI11 options.
CLI::Validator ExistingFile();    // a file, not a folder
CLI::Validator ExistingFolder();  // a folder

// ---- Sizes -----------------------------------------------------------------------------------

// Bytes in the binary unit that fits: "512 B", "1.5 KiB", "12.0 MiB", "1.25 GiB".
std::string FormatSize(std::int64_t bytes);

// ---- Log -------------------------------------------------------------------------------------

enum class Verbosity { Quiet, Normal, Verbose };

// Sends the engine log to standard error at the level that fits: errors only (Quiet), warnings
// and errors (Normal, the tool's default), everything (Verbose). Replaces the log's sinks. The
// level lives in the sink; a command that words its own lines by it reads -v from its command
// line.
void SetUpLog(Verbosity verbosity);

// ---- Progress --------------------------------------------------------------------------------

// One line of progress on standard output, redrawn in place on a terminal. While it is drawn,
// a log line or a line printed with PrintLine clears it, is printed, and the bar is drawn again
// below it. Off a terminal it draws nothing (Enabled() is false). One bar at a time.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool Enabled() const { return _enabled; }
    // Draws "[#####     ]  text", share between 0 and 1.
    void Show(double share, std::string_view text);
    // Ends the bar's line, leaving its last state on screen; the next Show starts a new one.
    void Done();

private:
    bool _enabled;
};

// Prints a line on standard output, and keeps a drawn bar below it.
void PrintLine(std::string_view line);

// ---- Machine output --------------------------------------------------------------------------

// The version of the JSON shapes the tool prints; every object carries it as "schema". Field
// names are lowerCamelCase; names of kinds and places are the lower-case words the options take.
constexpr int JsonSchema = 1;

// A JSON line of `event`: {"schema": 1, "event": ...}, fields added after.
nlohmann::ordered_json JsonEvent(std::string_view event);

// Prints one JSON object on one line of standard output (text that is not UTF-8 is replaced).
void PrintJson(const nlohmann::ordered_json& object);

}  // namespace Tarvex::Tool
