#include "ServeCommand.h"

#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

namespace Tarvex::Tool {

namespace {

struct ServeOptions {
    std::string folder;
    std::string host = "127.0.0.1";
    int port = 0;
};

httplib::Server* running = nullptr;

void Stop(int) {
    if (running) running->stop();
}

void Serve(const ServeOptions& o) {
    if (!std::filesystem::is_directory(o.folder)) {
        std::cerr << "tarvex serve: no such folder: " << o.folder << "\n";
        throw CLI::RuntimeError(1);
    }
    httplib::Server server;
    // Files below the folder only: the mount refuses paths that climb out of it.
    if (!server.set_mount_point("/", o.folder)) {
        std::cerr << "tarvex serve: cannot serve " << o.folder << "\n";
        throw CLI::RuntimeError(1);
    }
    const int port = o.port > 0 ? (server.bind_to_port(o.host, o.port) ? o.port : -1) : server.bind_to_any_port(o.host);
    if (port <= 0) {
        std::cerr << "tarvex serve: cannot listen on " << o.host << ":" << o.port << "\n";
        throw CLI::RuntimeError(1);
    }
    running = &server;
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::cout << "http://" << o.host << ":" << port << "/" << std::endl;
    server.listen_after_bind();
    running = nullptr;
}

}  // namespace

void AddServeCommand(CLI::App& app) {
    auto options = std::make_shared<ServeOptions>();
    auto* serve = app.add_subcommand("serve", "Serve a folder over HTTP; prints the base URL, stops on SIGINT or SIGTERM");
    serve->add_option("DIR", options->folder, "the folder to serve")->required();
    serve->add_option("--port", options->port, "the port (any free one when not given)");
    serve->add_option("--host", options->host, "the address to listen on")->capture_default_str();
    serve->callback([options] { Serve(*options); });
}

}  // namespace Tarvex::Tool
