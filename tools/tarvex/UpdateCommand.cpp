#include "UpdateCommand.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/core/Application.h"
#include "engine/core/Frame.h"
#include "engine/net/HttpClient.h"
#include "engine/services/Log.h"
#include "resources/NApp0.h"
#include "resources/NResBase.h"
#include "resources/NThread.h"
#include "resources/NUpdate.h"
#include "resources/NUpdateData.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NUpdateInPlayBefore.h"
#include "zutil/ZFile.h"
#include "zutil/ZList.h"

namespace Tarvex::Tool {

namespace {

struct UpdateOptions {
    std::string server, version, persistent, streaming, remoteList, strategy = "normal";
    std::vector<std::string> parts;
};

std::atomic<bool> interrupted{false};
void OnInterrupt(int) { interrupted = true; }

[[noreturn]] void Fail(const std::string& message, int code = 1) {
    std::cerr << "tarvex update: " << message << "\n";
    throw CLI::RuntimeError(code);
}

// The body of a small file on the server (the remote list, the part list).
std::string Fetch(const std::string& url, const std::filesystem::path& scratch) {
    Engine::HttpClient client;
    if (url.starts_with("file://")) {
        auto bytes = QX::ZFile::GetFileBytes(url.substr(7));
        if (!bytes) Fail("cannot read " + url);
        return std::string(bytes->begin(), bytes->end());
    }
    auto result = client.DownloadFileBlocking(url, scratch.string());
    if (!result.ok) Fail("cannot fetch " + url + ": " + result.error);
    auto bytes = QX::ZFile::GetFileBytes(scratch.string());
    std::filesystem::remove(scratch);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// One line of progress: a bar that redraws itself on a terminal, plain lines otherwise.
class Progress {
public:
    Progress() : _terminal(::isatty(STDOUT_FILENO) == 1) {}
    void Show(std::int64_t bytes, std::int64_t bytesTotal, int files, int filesTotal) {
        if (bytes == _bytes && files == _files) return;
        _bytes = bytes;
        _files = files;
        const double share = bytesTotal > 0 ? static_cast<double>(bytes) / static_cast<double>(bytesTotal) : 1.0;
        char line[160];
        if (_terminal) {
            constexpr int width = 30;
            const int filled = static_cast<int>(share * width + 0.5);
            std::snprintf(line, sizeof line, "\r[%-*s] %5.1f%%  %.2f/%.2f MiB  %d/%d files", width,
                          std::string(static_cast<size_t>(std::clamp(filled, 0, width)), '#').c_str(), share * 100,
                          static_cast<double>(bytes) / 1048576.0, static_cast<double>(bytesTotal) / 1048576.0, files,
                          filesTotal);
            std::fputs(line, stdout);
            std::fflush(stdout);
            _open = true;
        } else {
            // Plain output: a line for every file done.
            if (files == _printedFiles) return;
            _printedFiles = files;
            std::snprintf(line, sizeof line, "progress %d/%d files, %lld/%lld bytes\n", files, filesTotal,
                          static_cast<long long>(bytes), static_cast<long long>(bytesTotal));
            std::fputs(line, stdout);
        }
    }
    // Ends the bar's line before other output.
    void Break() {
        if (_open) std::fputs("\n", stdout);
        _open = false;
    }

private:
    bool _terminal;
    bool _open = false;
    std::int64_t _bytes = -1;
    int _files = -1, _printedFiles = -1;
};

int Run(const UpdateOptions& o) {
    namespace fs = std::filesystem;
    auto settings = Engine::Application::settings();
    settings.persistentDataPath = fs::absolute(o.persistent).lexically_normal().string();
    settings.streamingAssetsPath = fs::absolute(o.streaming).lexically_normal().string();
    Engine::Application::Configure(settings);
    fs::create_directories(settings.persistentDataPath);
    QX::UseApplicationFolders();
    std::string server = o.server;
    if (!server.ends_with("/")) server += "/";

    interrupted = false;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    // As the game's start-up code does.
    QX::NApp0::F_codeModel = [] { return 0; };
    VR::NThread::Init();
    QX::NUpdate::Init();
    auto& data = *QX::NUpdate::_data;
    data._verUrl = server;
    data._updateVer = QX::CsVer(o.version);
    const fs::path scratch = fs::path(settings.persistentDataPath) / ".tarvex-fetch.tmp";
    const std::string remoteList = o.remoteList.empty() ? server + o.version + "/verData.txt" : o.remoteList;
    const std::string partList = Fetch(data.UpdatePartInfoUrl(), scratch);
    std::vector<std::string> parts = o.parts;
    if (parts.empty())
        for (const auto& row : QX::ZList::StringToList(partList, "\r\n")) parts.push_back(row.substr(0, row.find(':')));
    data.AddDataItem_Up(Fetch(remoteList, scratch), o.version, parts);

    bool listsRead = false, partsRead = false, ended = false, failed = false;
    int code = 0;
    // The lists load through the load manager, a frame or two each: frames of 1 ms keep the
    // wait short.
    QX::NUpdate::CheckUpdatePart([&] { partsRead = true; });
    Engine::RunRealtime(1000, [&] { return partsRead || interrupted; });
    QX::NUpdate::SetAndSaveUpdatePartInfo(partList);
    data.GetUpdateDatas([&] { listsRead = true; });
    Engine::RunRealtime(1000, [&] { return listsRead || interrupted; });

    Progress progress;
    auto onMsg = [&](const std::string& key, const std::string& arg) {
        progress.Break();
        std::cout << "message " << key << (arg.empty() ? "" : " " + arg) << std::endl;
        if (key == "sys@err") {
            failed = true;
            code = 3;
        }
    };
    auto onTip = [&](const std::string& path) {
        progress.Break();
        std::cout << "tip: retrying " << path << std::endl;
    };
    auto onEnd = [&] { ended = true; };
    std::cout << "update " << o.version << " from " << server << ": " << data._data.size() << " files to fetch ("
              << o.strategy << ")" << std::endl;

    std::function<void()> poll;
    if (o.strategy == "normal") {
        QX::NUpdate::Init_UpdateNormal(parts);
        auto normal = QX::NUpdate::_updateNormal;
        if (!normal->NeedLoad()) {
            std::cout << "up to date" << std::endl;
            QX::NUpdate::UpdatePartEnd(parts);
            ended = true;
        } else {
            QX::NUpdate::Start_UpdateNormal(onMsg, onTip, onEnd);
            poll = [&, normal] { progress.Show(normal->GetSize(), normal->_sizeT, normal->_n(), normal->_nT); };
        }
    } else if (o.strategy == "before") {
        auto before = std::make_shared<QX::NUpdateInPlayBefore>();
        QX::NUpdate::_updateInPlayBefore = before;
        before->Init();
        QX::NUpdate::_onMsg = onMsg;
        QX::NUpdate::_onTip = onTip;
        QX::NUpdate::_onEnd = onEnd;
        if (!before->NeedLoad()) {
            std::cout << "the essential files are up to date" << std::endl;
            ended = true;
        } else {
            before->Start();
            poll = [&, before] { progress.Show(before->GetSize(), before->_sizeT, before->_n, before->_nT); };
        }
    } else {
        const int total = static_cast<int>(data._data.size());
        QX::NUpdateInPlay::UpdateParts = parts;
        QX::NUpdateInPlay::Start();
        poll = [&, total] {
            const int done = static_cast<int>(QX::NUpdateInPlay::_dataLoaded.Count());
            progress.Show(done, total, done, total);
            if (!QX::NUpdateInPlay::IsRunning()) ended = true;
        };
    }
    Engine::RunRealtime(100, [&] {
        VR::NThread::Update();
        if (poll) poll();
        return ended || failed || interrupted;
    });
    progress.Break();
    QX::NUpdate::Dispose();
    VR::NThread::Dispose();
    if (interrupted) {
        std::cout << "interrupted: the update stopped cleanly; run it again to go on" << std::endl;
        return 130;
    }
    if (failed) return code;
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
        const int code = Run(*options);
        if (code != 0) throw CLI::RuntimeError(code);
    });
}

}  // namespace Tarvex::Tool
