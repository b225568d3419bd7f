#include "ServeCommand.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "StopSignal.h"
#include "ToolOutput.h"

namespace Tarvex::Tool {

namespace {

struct ServeOptions {
    std::string folder;
    std::string host = "127.0.0.1";
    int port = 0;
};

void Serve(const ServeOptions& o) {
    httplib::Server server;
    // Each response leaves at once: with Nagle's algorithm a small body waits on the client's
    // delayed acknowledgement of the headers, some 40 ms a request.
    server.set_tcp_nodelay(true);
    // Files below the folder only: the mount refuses paths that climb out of it.
    if (!server.set_mount_point("/", o.folder)) Fail("serve", "cannot serve " + o.folder);
    const int port = o.port > 0 ? (server.bind_to_port(o.host, o.port) ? o.port : -1) : server.bind_to_any_port(o.host);
    if (port <= 0)
        Fail("serve", "cannot listen on " + o.host + ":" + (o.port > 0 ? std::to_string(o.port) : "any port"));
    CatchStopSignals();
    // The signal only marks the stop; the server is stopped from here, outside the handler.
    std::atomic<bool> listening{true};
    std::thread watcher([&] {
        while (listening && !StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server.stop();
    });
    // An IPv6 address goes in brackets in a URL.
    const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    PrintLine("http://" + host + ":" + std::to_string(port) + "/");
    server.listen_after_bind();
    listening = false;
    watcher.join();
    if (StopRequested()) EndStopped("serve", "the server stopped");
}

}  // namespace

void AddServeCommand(CLI::App& app) {
    auto options = std::make_shared<ServeOptions>();
    auto* serve =
        app.add_subcommand("serve", "Serve a folder over HTTP; prints the base URL, stops on SIGINT or SIGTERM");
    serve->add_option("DIR", options->folder, "The folder to serve")->required()->check(ExistingFolder());
    serve->add_option("--port", options->port, "The port, 1 to 65535 (default: any free one)")
        ->check(CLI::Range(1, 65535));
    serve->add_option("--host", options->host, "The address to listen on")->capture_default_str();
    serve->callback([options] { Serve(*options); });
}

}  // namespace Tarvex::Tool
