#include "UpdateCommand.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "ProgressLine.h"
#include "engine/core/Application.h"
#include "engine/core/Frame.h"
#include "engine/net/HttpClient.h"
#include "resources/NApp0.h"
#include "resources/NResBase.h"
#include "resources/NThread.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateData.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NUpdateInPlayBefore.h"
#include "zutil/ZFile.h"

namespace Tarvex::Tool {

namespace {

namespace fs = std::filesystem;

struct UpdateOptions {
    std::string server, version, persistent, streaming, remoteList, strategy = "normal";
    std::vector<std::string> parts;
};

// Exit statuses: bad input (and any other failure) 1, an install failure 3, Ctrl-C 130.
constexpr int InstallFailed = 3;
constexpr int Interrupted = 130;
// The longest list taken from the server: a hundred thousand rows are some 10 MiB.
constexpr std::int64_t MaxListBytes = 64 << 20;

std::atomic<bool> interrupted{false};
void OnInterrupt(int) { interrupted = true; }

struct InterruptedError : std::runtime_error {
    InterruptedError() : std::runtime_error("interrupted") {}
};

// The body of a small file on the server (the remote list, the part list): at most
// MaxListBytes, and Ctrl-C ends the wait within moments.
std::string FetchList(const std::string& url, const fs::path& scratch) {
    if (url.starts_with("file://")) {
        auto bytes = QX::ZFile::GetFileBytes(url.substr(7));
        if (!bytes) throw std::runtime_error("cannot read " + url);
        if (static_cast<std::int64_t>(bytes->size()) > MaxListBytes) throw std::runtime_error(url + " is too long for a list");
        return std::string(bytes->begin(), bytes->end());
    }
    Engine::HttpClient client;
    client.SetMaxBytes(MaxListBytes);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    Engine::HttpResult result;
    client.OnCompleted = [&](const Engine::HttpResult& r) {
        std::lock_guard lock(mutex);
        result = r;
        done = true;
        ended.notify_all();
    };
    client.DownloadFileAsync(url, scratch);
    {
        // Woken by the end; a signal cannot wake it, so it looks at the flag now and then.
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
            if (!interrupted) continue;
            lock.unlock();
            client.Cancel();
            throw InterruptedError();
        }
    }
    if (!result.ok) throw std::runtime_error("cannot fetch " + url + ": " + result.error);
    auto bytes = QX::ZFile::GetFileBytes(scratch.string());
    fs::remove(scratch);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Runs frames (the load manager's loads) until done holds; Ctrl-C ends the wait.
void FramesUntil(const bool& done) {
    Engine::RunRealtime(1000, [&] { return done || interrupted; });
    if (interrupted) throw InterruptedError();
}

// What the command watches of a running strategy: its progress, and whether it still runs
// (for the in-play update, which has no end callback).
struct Running {
    std::function<QX::detail::Progress()> progress;
    std::function<bool()> running = [] { return true; };
};

// Starts the strategy chosen; nothing when there is nothing to do.
std::optional<Running> StartStrategy(const UpdateOptions& o, const std::vector<std::string>& parts) {
    if (o.strategy == "normal") {
        QX::NUpdate::Init_UpdateNormal(parts);
        auto normal = QX::NUpdate::_updateNormal.Get();
        if (!normal->NeedLoad()) {
            QX::NUpdate::UpdatePartEnd(parts);
            std::cout << "up to date" << std::endl;
            return std::nullopt;
        }
        normal->Start();
        return Running{[normal] { return normal->Progress(); }};
    }
    if (o.strategy == "before") {
        auto before = std::make_shared<QX::NUpdateInPlayBefore>();
        QX::NUpdate::_updateInPlayBefore = before;
        before->Init();
        if (!before->NeedLoad()) {
            std::cout << "the essential files are up to date" << std::endl;
            return std::nullopt;
        }
        before->Start();
        return Running{[before] { return before->Progress(); }};
    }
    QX::NUpdateInPlay::UpdateParts = parts;
    QX::NUpdateInPlay::Start();
    return Running{[] { return QX::NUpdateInPlay::Progress(); }, [] { return QX::NUpdateInPlay::IsRunning(); }};
}

// The update's class-wide state, stopped on every way out.
struct UpdateScope {
    UpdateScope() {
        QX::NApp0::F_codeModel = [] { return 0; };  // as the game's start-up code does
        VR::NThread::Init();
        QX::NUpdate::Init();
    }
    ~UpdateScope() {
        QX::NUpdate::Dispose();
        VR::NThread::Dispose();
    }
};

int Run(const UpdateOptions& o) {
    auto settings = Engine::Application::settings();
    settings.persistentDataPath = fs::absolute(o.persistent).lexically_normal().string();
    settings.streamingAssetsPath = fs::absolute(o.streaming).lexically_normal().string();
    Engine::Application::Configure(settings);
    fs::create_directories(settings.persistentDataPath);
    QX::UseApplicationFolders();
    const std::string server = o.server.ends_with("/") ? o.server : o.server + "/";
    UpdateScope scope;

    // The server's lists, then the local ones.
    auto data = QX::NUpdate::_data.Get();
    data->_verUrl = server;
    data->_updateVer = QX::CsVer(o.version);
    const fs::path scratch = fs::path(settings.persistentDataPath) / ".tarvex-fetch.tmp";
    const std::string partList = FetchList(data->UpdatePartInfoUrl(), scratch);
    const std::vector<std::string> parts = o.parts.empty() ? QX::NUpdate::PartNames(partList) : o.parts;
    data->AddDataItem_Up(FetchList(o.remoteList.empty() ? server + o.version + "/verData.txt" : o.remoteList, scratch),
                         o.version, parts);
    bool partsRead = false, listsRead = false;
    QX::NUpdate::CheckUpdatePart([&] { partsRead = true; });
    FramesUntil(partsRead);
    QX::NUpdate::SetAndSaveUpdatePartInfo(partList);
    data->GetUpdateDatas([&] { listsRead = true; });
    FramesUntil(listsRead);

    ProgressLine progress;
    bool ended = false, failed = false;
    QX::NUpdate::SetCallbacks(
        [&](const std::string& key, const std::string& arg) {
            progress.Break();
            std::cout << "message " << key << (arg.empty() ? "" : " " + arg) << std::endl;
            failed |= key == "sys@err";
        },
        [&](const std::string& path) {
            progress.Break();
            std::cout << "tip: retrying " << path << std::endl;
        },
        [&] { ended = true; });
    std::cout << "update " << o.version << " from " << server << ": " << data->_data.size() << " files to fetch ("
              << o.strategy << ")" << std::endl;
    if (auto running = StartStrategy(o, parts)) {
        Engine::RunRealtime(500, [&] {
            VR::NThread::Update();
            progress.Show(running->progress());
            return ended || failed || interrupted || !running->running();
        });
        VR::NThread::Update();  // what the strategy posted as it finished
        progress.Break();
    }
    std::cout.flush();
    if (interrupted) throw InterruptedError();
    if (failed) return InstallFailed;
    std::cout << "update " << o.version << " done" << std::endl;
    return 0;
}

}  // namespace

void AddUpdateCommand(CLI::App& app) {
    auto options = std::make_shared<UpdateOptions>();
    auto* update = app.add_subcommand("update", "Bring a client's content up to date from a content server");
    update->add_option("--server", options->server, "the content server's base URL")->required();
    update->add_option("--version", options->version, "the target version")->required();
    update->add_option("--persistent", options->persistent, "the client's persistent data folder")->required();
    update->add_option("--streaming", options->streaming, "the client's streaming assets folder")->required();
    update->add_option("--parts", options->parts, "the parts to update (default: every part of the server's part list)")
        ->delimiter(',');
    update->add_option("--strategy", options->strategy, "normal, before (the essential files) or inplay")
        ->check(CLI::IsMember({"normal", "before", "inplay"}))
        ->capture_default_str();
    update->add_option("--remote-list", options->remoteList, "the remote version list (default <server><V>/verData.txt)");
    update->callback([options] {
        interrupted = false;
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        int code = 0;
        try {
            code = Run(*options);
        } catch (const InterruptedError&) {
            std::cout << "interrupted: the update stopped cleanly; run it again to go on" << std::endl;
            code = Interrupted;
        }
        if (code != 0) throw CLI::RuntimeError(code);
    });
}

}  // namespace Tarvex::Tool
