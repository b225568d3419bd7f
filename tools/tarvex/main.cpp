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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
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
