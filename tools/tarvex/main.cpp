// tarvex: the command-line tool of the client core.
//
// Every command ends with one of these statuses: 0 done, 1 bad input or another failure (one
// line on standard error, "tarvex <command>: <what went wrong>", says which), 3 an install
// failure (update), 130 stopped by SIGINT (Ctrl-C), 143 stopped by SIGTERM. The engine log goes
// to standard error at warning level; -v adds the information lines, -q keeps only errors.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "BundleCommand.h"
#include "ContentCommand.h"
#include "LoadCommand.h"
#include "ServeCommand.h"
#include "SvgaCommand.h"
#include "ToolOutput.h"
#include "UpdateCommand.h"

namespace {

// The command that was running: the deepest one the command line chose.
const CLI::App& Running(const CLI::App& app) {
    const CLI::App* running = &app;
    for (auto subs = running->get_subcommands(); !subs.empty(); subs = running->get_subcommands())
        running = subs.front();
    return *running;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Tarvex::Tool;
    SetUpLog(Verbosity::Normal);  // also for what runs before the command line is read
    CLI::App app{"tarvex: content update, asset loading and content tools of the client core"};
    app.require_subcommand(0, 1);
    app.fallthrough();  // -v and -q also after the command's name
    app.set_version_flag("--version", "tarvex 0.1", "Print the tool's version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    bool verbose = false, quiet = false;
    auto* v = app.add_flag("-v,--verbose", verbose, "Also show the engine log's information lines");
    app.add_flag("-q,--quiet", quiet, "Show only the engine log's errors")->excludes(v);
    app.parse_complete_callback([&] {
        SetUpLog(quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal);
    });
    AddBundleCommand(app);
    AddLoadCommand(app);
    AddContentCommand(app);
    AddServeCommand(app);
    AddUpdateCommand(app);
    AddSvgaCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();  // a status a command chose, its line already printed
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Options that do not parse: bad input, one line that says what and where to look.
        std::string command;
        const std::string message = UsageError(app, e, command);
        PrintError(command, message);
        return 1;
    } catch (const std::exception& e) {
        // What a command met and did not turn into a status of its own: one line, status 1.
        PrintError(CommandName(Running(app)), Explain(e));
        return 1;
    }
    if (argc == 1) {
        std::fputs(app.help().c_str(), stdout);
    }
    return 0;
}
