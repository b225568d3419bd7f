/*
 * Registers the "bundle" command and carries out its two actions, building a bundle from a folder
 * and listing the assets of one. The command-line parser fills one shared Options object, and the
 * callback of the chosen subcommand then hands it to Build or List. Results go to standard output
 * and passed-over files to standard error, so the listing can be piped. Failures end the command
 * through Fail, which puts the subcommand's name in front of the message.
 */
#include "BundleCommand.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "ToolOutput.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/bundles/BundleWriter.h"

namespace Tarvex::Tool {

namespace {

constexpr const char* namingRule = R"(
Source files and the assets they become (the asset's name is the file's path below SRC, with
"/" separators, without the kind's suffix):
  .png .jpg .jpeg              texture     ui/icon.png              -> texture "ui/icon"
  .txt .bytes .json .xml .csv  text        cfg/units.json           -> text "cfg/units"
  .wav                         sound       audio/click.wav          -> sound "audio/click"
  .sprite.txtpb                sprite      ui/icon.sprite.txtpb     -> sprite "ui/icon"
  .shader.txtpb                shader      UI/Glow.shader.txtpb     -> shader "UI/Glow"
  .material.txtpb              material    ui/glow.material.txtpb   -> material "ui/glow"
  .clip.txtpb                  clip        fx/spin.clip.txtpb       -> clip "fx/spin"
  .mesh.txtpb                  mesh        fx/quad.mesh.txtpb       -> mesh "fx/quad"
  .template.txtpb              template    ui/panel.template.txtpb  -> template "ui/panel"
  .tree.txtpb                  tree        bdt/map1.tree.txtpb      -> tree "bdt/map1"
  .controller.txtpb            controller  fx/spin.controller.txtpb -> controller "fx/spin"
The .txtpb files hold the asset's message of engine/proto/bundle.proto in protobuf text format.
Assets refer to each other by these names; every reference must name an asset of the bundle,
except a material's shader, which may be one of the application's. Files of other kinds and
hidden files are passed over. Assets are stored in the order of their relative paths.
)";

// The call must stay qualified: a plain Fail would find this function first and recurse without
// end.
[[noreturn]] void Fail(const std::string& command, const std::string& message) {
    Tool::Fail("bundle " + command, message);
}

// Shared by both subcommands: build fills source, output and mainAsset, list fills file.
struct Options {
    std::string source, output, mainAsset, file;
};

void Build(const Options& o) {
    Engine::BundleWriter writer;
    try {
        for (const auto& skipped : writer.AddFolder(o.source))
            std::cerr << "tarvex bundle build: passed over " << Printable(skipped) << " (no known kind)\n";
        writer.SetMainAsset(o.mainAsset);
        writer.WriteFile(o.output);
    } catch (const std::exception& e) {
        Fail("build", Explain(e));
    }
    // The size is read from the finished file on disk, so this has to come after WriteFile.
    std::cout << o.output << ": " << writer.contents().assets.size() << " assets, "
              << std::filesystem::file_size(o.output) << " bytes\n";
}

void List(const Options& o) {
    // A device or a pipe would be read without end or wait for a writer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(o.file, ec)) {
        // A missing file is not reported here; it falls through to fopen, whose failure gives the
        // "cannot open" message.
        if (ec && ec != std::errc::no_such_file_or_directory)
            Fail("list", "cannot open " + o.file + ": " + ec.message());
        if (std::filesystem::exists(o.file, ec)) Fail("list", o.file + " is not a regular file");
    }
    std::FILE* in = std::fopen(o.file.c_str(), "rb");
    if (!in) Fail("list", "cannot open " + o.file);
    Engine::Bytes bytes;
    unsigned char buffer[65536];
    // Zero from fread means either the end or an error, so the loop stops on both and ferror tells
    // them apart afterwards. A short last chunk adds just its n bytes.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    // Taken before fclose, since the stream must not be used after it; the failure is reported
    // once the file is closed.
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError) Fail("list", "cannot read " + o.file);
    std::string why;
    Engine::BundleReadOptions options;
    // The listing needs only each asset's kind, name and size, so it asks for no decoding.
    options.decode = false;
    auto contents = Engine::ReadBundle(bytes, &why, options);
    if (!contents) Fail("list", o.file + ": " + why);
    // Assets of different kinds can share a name: ui/icon.png and ui/icon.sprite.txtpb both become
    // "ui/icon". With that as the main asset, just the first of the two rows is marked.
    bool mainMarked = false;
    for (const auto& asset : contents->assets) {
        // The first asset of the main asset's name is the one the bundle gives as its main asset.
        const bool isMain = !mainMarked && !contents->mainAsset.empty() && asset.name == contents->mainAsset;
        mainMarked = mainMarked || isMain;
        std::cout << Engine::AssetKindName(asset.kind()) << '\t' << Printable(asset.name) << '\t' << asset.size
                  << (isMain ? "\tmain" : "") << '\n';
    }
}

}  // namespace

void AddBundleCommand(CLI::App& app) {
    // The parser writes into these strings and runs the callbacks after this function has
    // returned, so each callback holds a shared pointer that keeps them alive.
    auto options = std::make_shared<Options>();
    auto* bundle = app.add_subcommand("bundle", "Build and list asset bundles");
    bundle->require_subcommand(1);

    auto* build = bundle->add_subcommand("build", "Build an asset bundle from a folder of source files");
    build->add_option("SRC", options->source, "The source folder")->required()->check(ExistingFolder());
    build->add_option("-o,--output", options->output, "The bundle file to write")->required();
    build->add_option("--main", options->mainAsset, "The name of the bundle's main asset");
    build->footer(namingRule);
    build->callback([options] { Build(*options); });

    // One line each, tab-separated: kind, name, size in bytes, and "main" for the main asset.
    auto* list = bundle->add_subcommand("list", "List a bundle's assets: kind, name, bytes, \"main\" (tab-separated)");
    list->add_option("FILE", options->file, "The bundle file")->required()->check(ExistingFile());
    list->callback([options] { List(*options); });
}

}  // namespace Tarvex::Tool
