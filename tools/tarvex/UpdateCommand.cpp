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
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "FolderLock.h"
#include "ProgressLine.h"
#include "StopSignal.h"
#include "ToolOutput.h"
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
    bool verbose = false;  // -v on the command line: the messages' keys too
};

// Exit statuses: bad input (and any other failure) 1, an install failure 3, stopped by a
// signal 130 (SIGINT) or 143 (SIGTERM).
constexpr int InstallFailed = 3;
// The longest list taken from the server: a hundred thousand rows are some 10 MiB.
constexpr std::int64_t MaxListBytes = 64 << 20;

struct InterruptedError : std::runtime_error {
    InterruptedError() : std::runtime_error("interrupted") {}
};

// The body of a small file on the server (the remote list, the part list): at most
// MaxListBytes, and Ctrl-C ends the wait within moments.
std::string FetchList(const std::string& url, const fs::path& scratch) {
    if (url.starts_with("file://")) {
        auto bytes = QX::ZFile::GetFileBytes(url.substr(7));
        if (!bytes) throw std::runtime_error("cannot read " + url);
        if (static_cast<std::int64_t>(bytes->size()) > MaxListBytes)
            throw std::runtime_error(url + " is too long for a list");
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
            if (!StopRequested()) continue;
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

// Runs frames (the load manager's loads) until done holds; Ctrl-C ends the wait. The loads
// waited for read local files and take a few frames, so the frames come a fifth of a
// millisecond apart: at a millisecond a frame, the wait was most of the time before the first
// download.
void FramesUntil(const bool& done) {
    Engine::RunRealtime(5000, [&] { return done || StopRequested(); });
    if (StopRequested()) throw InterruptedError();
}

// A message the update posts, in words; `verbose` adds its key. `installing`: whether the
// install step told of its start already (it posts the same message at its start and at its end).
std::string MessageText(const std::string& key, const std::string& arg, bool verbose, bool& installing) {
    std::string text;
    if (key == "sys@8" && arg.empty())
        text = std::exchange(installing, true) ? "the files are in place" : "installing the files";
    else if (key == "sys@8")
        text = "installing, " + arg + " files in place";
    else if (key == "sys@err")
        text = "the install failed: " + arg;
    else
        text = "message " + key + (arg.empty() ? "" : " " + arg);
    if (verbose && text.find(key) == std::string::npos) text += " [" + key + "]";
    return text;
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
            PrintLine("up to date");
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
            PrintLine("the essential files are up to date");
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
    const FolderLock lock(settings.persistentDataPath, "update");
    QX::UseApplicationFolders();
    const std::string server = o.server.ends_with("/") ? o.server : o.server + "/";
    UpdateScope scope;

    // The server's lists, then the local ones.
    auto data = QX::NUpdate::_data.Get();
    data->_verUrl = server;
    data->_updateVer = QX::CsVer(o.version);
    const fs::path scratch = fs::path(settings.persistentDataPath) / ".tarvex-fetch.tmp";
    const std::string partList = FetchList(data->UpdatePartInfoUrl(), scratch);
    const std::vector<std::string> known = QX::NUpdate::PartNames(partList);
    for (const auto& part : o.parts) {
        if (std::find(known.begin(), known.end(), part) != known.end()) continue;
        std::string names;
        for (const auto& k : known) names += (names.empty() ? "" : ", ") + k;
        Fail("update", "--parts: the content has no part '" + Printable(part) + "' (it has " +
                           (names.empty() ? "none" : Printable(names)) + ")");
    }
    const std::vector<std::string> parts = o.parts.empty() ? known : o.parts;
    data->AddDataItem_Up(FetchList(o.remoteList.empty() ? server + o.version + "/verData.txt" : o.remoteList, scratch),
                         o.version, parts);
    bool partsRead = false, listsRead = false;
    QX::NUpdate::CheckUpdatePart([&] { partsRead = true; });
    FramesUntil(partsRead);
    QX::NUpdate::SetAndSaveUpdatePartInfo(partList);
    data->GetUpdateDatas([&] { listsRead = true; });
    FramesUntil(listsRead);

    ProgressLine progress;
    bool ended = false;
    std::string failure;  // the install step's failure, when it failed
    bool installing = false;
    QX::NUpdate::SetCallbacks(
        [&](const std::string& key, const std::string& arg) {
            if (key == "sys@err") {
                failure = arg.empty() ? "the install failed" : "the install failed: " + arg;
                if (!o.verbose) return;  // the command's error line says it
            }
            PrintLine(MessageText(key, arg, o.verbose, installing));
        },
        [&](const std::string& path) { PrintLine("retrying " + Printable(path)); }, [&] { ended = true; });
    if (auto running = StartStrategy(o, parts)) {
        // What the strategy fetches, counted as its bar counts it.
        const auto total = running->progress();
        PrintLine("update " + o.version + " from " + server + ": " + std::to_string(total.filesTotal) + " files, " +
                  FormatSize(total.bytesTotal) + " to fetch (" + o.strategy + ")");
        Engine::RunRealtime(500, [&] {
            VR::NThread::Update();
            progress.Show(running->progress());
            return ended || !failure.empty() || StopRequested() || !running->running();
        });
        VR::NThread::Update();  // what the strategy posted as it finished
        progress.Done();
    }
    std::cout.flush();
    if (StopRequested()) throw InterruptedError();
    if (!failure.empty()) {
        PrintError("update", failure);
        return InstallFailed;
    }
    PrintLine("update " + o.version + " done");
    return 0;
}

}  // namespace

void AddUpdateCommand(CLI::App& app) {
    auto options = std::make_shared<UpdateOptions>();
    auto* update = app.add_subcommand("update", "Bring a client's content up to date from a content server");
    update->add_option("--server", options->server, "The content server's base URL")->required();
    update->add_option("--version", options->version, "The target version")->required();
    update->add_option("--persistent", options->persistent, "The client's persistent data folder")->required();
    update->add_option("--streaming", options->streaming, "The client's streaming assets folder")->required();
    update->add_option("--parts", options->parts, "The parts to update, a,b (default: every part the server lists)")
        ->delimiter(',');
    update->add_option("--strategy", options->strategy, "How to update: normal, before (essential files) or inplay")
        ->check(CLI::IsMember({"normal", "before", "inplay"}))
        ->capture_default_str();
    update->add_option("--remote-list", options->remoteList,
                       "The remote version list (default <server><V>/verData.txt)");
    update->callback([options, update] {
        options->verbose = update->get_parent()->count("--verbose") > 0;  // before or after the name
        CatchStopSignals();
        int code = 0;
        try {
            code = Run(*options);
        } catch (const InterruptedError&) {
            EndStopped("update", "the update stopped cleanly; run it again to go on");
        }
        if (code != 0) throw CLI::RuntimeError(code);
    });
}

}  // namespace Tarvex::Tool
