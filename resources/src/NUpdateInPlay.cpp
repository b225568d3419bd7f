#include "resources/NUpdateInPlay.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "UpdateFiles.h"
#include "engine/services/Log.h"
#include "resources/NUpdate.h"
#include "zutil/NDir.h"
#include "zutil/ZDirectory.h"
#include "zutil/ZFile.h"
#include "zutil/ZTextFile.h"

namespace QX {

namespace {

constexpr std::chrono::milliseconds RetryWait{500};

// The blocking download of the update thread, which Dispose stops.
NUpdateFetch& Fetch() {
    static NUpdateFetch fetch;
    return fetch;
}

// NUpdate::_data as Start found it: written by Start before the thread starts, read by the
// thread, dropped by Dispose after joining it.
std::shared_ptr<NUpdateData>& Lists() {
    static std::shared_ptr<NUpdateData> lists;
    return lists;
}

}  // namespace

void NUpdateInPlay::Start() {
    if (_running) throw std::logic_error("NUpdateInPlay.Start: the update runs already; Dispose it first");
    if (_t.joinable()) _t.join();
    if (!NUpdate::_data) throw std::logic_error("NUpdateInPlay.Start: NUpdate.Init comes first");
    NDir::Init();  // the folders, before the thread reads them
    Lists() = NUpdate::_data;
    _data.clear();
    _dataLoaded.Clear();
    {
        std::lock_guard lock(_dataFirstLock);
        _dataFirst.clear();
    }
    for (const auto& item : Lists()->_data) _data.push_back(item);
    Fetch().Reset();
    _running = true;
    _t = std::thread([] {
        try {
            StartUpdate();
        } catch (...) {
            Engine::Log::Error("NUpdateInPlay: " + Engine::Log::ExceptionText(std::current_exception()));
        }
        _running = false;
    });
}

bool NUpdateInPlay::IsLoading(const NL_Info& e) {
    if (!NUpdate::IsInited || !NUpdate::_data) return false;
    if (_dataLoaded.ContainsKey(e._path)) return false;
    const auto& fetchList = NUpdate::_data->_dataDt._data;
    auto it = fetchList.find(e._path);
    if (it == fetchList.end()) return false;
    std::lock_guard lock(_dataFirstLock);
    _dataFirst.push_back(it->second);
    return true;
}

bool NUpdateInPlay::AddLoadFirst_noLock(const std::string& path) {
    if (!NUpdate::_data) return false;
    const auto& fetchList = NUpdate::_data->_dataDt._data;
    auto it = fetchList.find(path);
    if (it == fetchList.end()) return false;
    _dataFirst.push_back(it->second);
    return true;
}

std::optional<NUpdateDataItem> NUpdateInPlay::GetItem() {
    std::optional<NUpdateDataItem> item;
    {
        std::lock_guard lock(_dataFirstLock);
        if (!_dataFirst.empty()) {
            item = std::move(_dataFirst.front());
            _dataFirst.pop_front();
        }
    }
    auto next = [&] {
        if (_data.empty()) return false;
        item = std::move(_data.front());
        _data.pop_front();
        return true;
    };
    if (!item && !next()) return std::nullopt;
    // A file asked for twice, or asked for and also listed, is fetched once.
    while (_dataLoaded.ContainsKey(item->Path))
        if (!next()) return std::nullopt;
    return item;
}

void NUpdateInPlay::StartUpdate() {
    NUpdateFetch& fetch = Fetch();
    const std::string downloadDir = NUpdate::GetDownloadDir();
    const std::string persistent = NDir::Sys_persistentDataPath;
    while (auto item = GetItem()) {
        if (fetch.Stopped()) return;
        const std::string temp = downloadDir + item->Path;
        const std::string target = persistent + item->Path;
        const std::string url = Lists()->_verUrl + item->Ver + "/" + item->Path;
        // A copy that an earlier run (or the before-play update) completed is installed as it is.
        bool download = NUpdate::FileIsChanged(temp, *item);
        for (;;) {
            std::string error;
            try {
                if (download) {
                    auto result = fetch.DownloadChecked(url, temp, *item);
                    if (!result) return;  // disposed
                    error = *result;
                }
                if (error.empty()) {
                    if (fetch.Stopped()) return;
                    ZDirectory::CreateDir(target, true);
                    ZFile::CopyFile(temp, target);  // a temporary file renamed into place
                    _dataLoaded.Add(item->Path, *item);
                    break;
                }
            } catch (const std::exception& e) {
                error = e.what();  // a copy or record that failed: the file is fetched again
            }
            LogDownloadFailed(url, error);
            if (fetch.Pause(RetryWait)) return;
            download = true;
        }
    }
    if (!fetch.Stopped()) UpdateEnd();
}

void NUpdateInPlay::UpdateEnd() {
    try {
        const std::string persistent = NDir::Sys_persistentDataPath;
        ZFile::CreateFile(Lists()->GetNewVerData(), persistent + "verDataNew.bytes");
        ZTextFile::Write(persistent + "verID.txt", Lists()->_updateVer._ver);
        NUpdate::DeleteDir(NUpdate::GetDownloadDir());
        NUpdate::UpdatePartEnd(UpdateParts);
        Engine::Log::Info("====》动态更新完成。");
    } catch (const std::exception& e) {
        NUpdate::OnInstallFailed(e.what());
    }
}

void NUpdateInPlay::Dispose() {
    Fetch().Stop();
    JoinOrDetach(_t);
    _data.clear();
    _dataLoaded.Clear();
    {
        std::lock_guard lock(_dataFirstLock);
        _dataFirst.clear();
    }
    Lists().reset();
}

}  // namespace QX
