#include "resources/NUpdateInPlay.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "UpdateFiles.h"
#include "engine/services/Log.h"
#include "resources/NUpdate.h"
#include "zutil/NDir.h"
#include "zutil/ZFile.h"
#include "zutil/ZTextFile.h"

namespace QX {

namespace {

constexpr std::chrono::milliseconds RetryWait{500};

// The blocking download of the update thread, which Dispose stops.
detail::BlockingDownload& Fetch() {
    static detail::BlockingDownload fetch;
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
    auto lists = NUpdate::_data.Get();
    if (!lists) throw std::logic_error("NUpdateInPlay.Start: NUpdate.Init comes first");
    NDir::Init();  // the folders, before the thread reads them
    Lists() = lists;
    _data.clear();
    _dataLoaded.Clear();
    {
        std::lock_guard lock(_dataFirstLock);
        _dataFirst.clear();
    }
    std::int64_t bytes = 0;
    for (const auto& item : Lists()->_data) {
        _data.push_back(item);
        bytes += item.Size;
    }
    _bytes = 0;
    _bytesTotal = bytes;
    _filesTotal = static_cast<std::int32_t>(_data.size());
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
    if (!NUpdate::IsInited) return false;
    auto lists = NUpdate::_data.Get();
    if (!lists || _dataLoaded.ContainsKey(e._path)) return false;
    auto row = lists->_dataDt[e._path];
    if (!row) return false;
    std::lock_guard lock(_dataFirstLock);
    _dataFirst.push_back(std::move(*row));
    return true;
}

bool NUpdateInPlay::AddLoadFirst_noLock(const std::string& path) {
    auto lists = NUpdate::_data.Get();
    if (!lists) return false;
    auto row = lists->_dataDt[path];
    if (!row) return false;
    _dataFirst.push_back(std::move(*row));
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

void NUpdateInPlay::Installed(const NUpdateDataItem& item) {
    _dataLoaded.Add(item.Path, item);
    _bytes += item.Size;
}

void NUpdateInPlay::StartUpdate() {
    detail::BlockingDownload& fetch = Fetch();
    const std::string downloadDir = NUpdate::GetDownloadDir();
    const std::string persistent = NDir::Sys_persistentDataPath;
    // Every file of the update is noted before the first one moves: a run disposed, failed or
    // killed half way leaves nothing in place that the lists would trust.
    try {
        detail::AddUnrecorded(Lists()->_data);
    } catch (const std::exception& e) {
        NUpdate::OnInstallFailed(e.what());
        return;
    }
    while (auto item = GetItem()) {
        if (fetch.Stopped()) return;
        const std::string temp = downloadDir + item->Path;
        const std::string target = persistent + item->Path;
        const std::string url = Lists()->_verUrl + item->EscapedPlayTimeURL();
        // A file already in place (installed by the before-play update, or by a run whose end
        // step was cut short) is recorded as it is; a copy that an earlier run completed is
        // installed as it is.
        if (!NUpdate::FileIsChanged(target, *item)) {
            Installed(*item);
            continue;
        }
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
                    detail::MoveIntoPlace(temp, target);
                    Installed(*item);
                    break;
                }
            } catch (const std::exception& e) {
                error = e.what();  // a copy or record that failed: the file is fetched again
            }
            detail::LogDownloadFailed(url, error);
            if (fetch.Pause(RetryWait)) return;
            download = true;
        }
    }
    if (!fetch.Stopped()) UpdateEnd();
}

void NUpdateInPlay::UpdateEnd() {
    try {
        // The installed list last: until it is written, a new run finds the files in place and
        // finishes this step.
        const std::string persistent = NDir::Sys_persistentDataPath;
        ZTextFile::Write(persistent + "verID.txt", Lists()->_updateVer._ver);
        NUpdate::UpdatePartEnd(UpdateParts);
        ZFile::CreateFile(Lists()->GetNewVerData(), persistent + "verDataNew.bytes");
        detail::RemoveUnrecorded(Lists()->_data);
        NUpdate::DeleteDir(NUpdate::GetDownloadDir());
        Engine::Log::Info("====》动态更新完成。");
    } catch (const std::exception& e) {
        NUpdate::OnInstallFailed(e.what());
    }
}

detail::Progress NUpdateInPlay::Progress() {
    return {_bytes.load(), _bytesTotal.load(), static_cast<std::int32_t>(_dataLoaded.Count()), _filesTotal.load()};
}

void NUpdateInPlay::Dispose() {
    Fetch().Stop();
    detail::JoinOrDetach(_t);
    _data.clear();
    _dataLoaded.Clear();
    {
        std::lock_guard lock(_dataFirstLock);
        _dataFirst.clear();
    }
    Lists().reset();
}

}  // namespace QX
