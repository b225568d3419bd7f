// tarvex: the command-line tool of the client core.
//
// Every command ends with one of these statuses: 0 done, 1 bad input or another failure (one
// line on standard error says which), 3 an install failure (update), 130 interrupted by Ctrl-C.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "BundleCommand.h"
#include "ContentCommand.h"
#include "LoadCommand.h"
#include "ServeCommand.h"
#include "SvgaCommand.h"
#include "UpdateCommand.h"

int main(int argc, char** argv) {
    CLI::App app{"tarvex: content update, asset loading and content tools of the client core"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "tarvex 0.1");
    Tarvex::Tool::AddBundleCommand(app);
    Tarvex::Tool::AddLoadCommand(app);
    Tarvex::Tool::AddContentCommand(app);
    Tarvex::Tool::AddServeCommand(app);
    Tarvex::Tool::AddUpdateCommand(app);
    Tarvex::Tool::AddSvgaCommand(app);
    app.failure_message([](const CLI::App* command, const CLI::Error& e) {
        return "tarvex" + (command->get_parent() ? " " + command->get_name() : std::string()) + ": " + e.what() + "\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();  // a status a command chose, its line already printed
    } catch (const CLI::ParseError& e) {
        // --help and --version, or options that do not parse: bad input.
        return app.exit(e) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        // What a command met and did not turn into a status of its own: one line, status 1.
        std::string message = e.what();
        for (char& c : message)
            if (c == '\r' || c == '\n') c = ' ';
        const auto commands = app.get_subcommands();
        std::cerr << "tarvex" << (commands.empty() ? "" : " " + commands.front()->get_name()) << ": " << message << "\n";
        return 1;
    }
    if (argc == 1) {
        std::fputs(app.help().c_str(), stdout);
    }
    return 0;
}
