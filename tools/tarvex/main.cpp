// tarvex: the command-line tool of the client core.

#include <CLI/CLI.hpp>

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
    CLI11_PARSE(app, argc, argv);
    if (argc == 1) {
        std::fputs(app.help().c_str(), stdout);
    }
    return 0;
}
