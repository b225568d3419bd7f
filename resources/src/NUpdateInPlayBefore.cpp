/*
 * Fetches the listed rows named in Files into the download folder on a worker thread, then moves
 * them into the persistent folder. Init comes first: it queues the rows whose installed copy
 * differs from the list and adds up the totals, while Start only launches the thread. The worker
 * takes rows from _data, repeats each download until it passes its check, gathers the rows in
 * _done and ends with UpdateEnd. Progress adds the finished files and the bytes of the one in
 * flight.
 */
#include "resources/NUpdateInPlayBefore.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "UpdateFiles.h"
#include "engine/services/Log.h"
#include "resources/NUpdate.h"
#include "zutil/NDir.h"

namespace QX {

namespace {

constexpr std::chrono::milliseconds RetryWait{500};

}  // namespace

NUpdateInPlayBefore::NUpdateInPlayBefore() : _fetch(std::make_unique<detail::BlockingDownload>()) {}

NUpdateInPlayBefore::~NUpdateInPlayBefore() { Dispose(); }

void NUpdateInPlayBefore::Init() {
    _data.clear();
    _size = 0;
    _sizeT = 0;
    _n = 0;
    _nT = 0;
    NDir::Init();
    _lists = NUpdate::_data.Get();
    if (!_lists) return;
    for (const auto& path : Files) {
        auto row = _lists->_dataDt[path];
        // A name that the lists do not have is passed over and counts in no total.
        if (!row) continue;
        const NUpdateDataItem& item = *row;
        if (!NUpdate::FileIsChanged(NDir::Sys_persistentDataPath + item.Path, item)) continue;
        _data.push_back(item);
        _nT.fetch_add(1);
        _sizeT = detail::Add32(_sizeT, item.Size);
    }
}

void NUpdateInPlayBefore::Start() {
    if (_running) throw std::logic_error("NUpdateInPlayBefore.Start: the update runs already; Dispose it first");
    // A run that ended by itself leaves its thread joinable, and assigning over a joinable
    // std::thread terminates the program.
    if (_t.joinable()) _t.join();
    if (!_lists) _lists = NUpdate::_data.Get();
    if (!_lists) throw std::logic_error("NUpdateInPlayBefore.Start: NUpdate.Init comes first");
    NDir::Init();  // the folders, before the thread reads them
    // Clears the stop of an earlier Dispose; without it the worker would return at its first row.
    _fetch->Reset();
    // Set before the thread exists, so that it cannot overwrite the false a quick run stores at
    // its end.
    _running = true;
    _t = std::thread([this] {
        try {
            StartUpdate();
        } catch (...) {
            Engine::Log::Error("NUpdateInPlayBefore: " + Engine::Log::ExceptionText(std::current_exception()));
        }
        _running = false;
    });
}

// With 300 bytes of finished files and 120 received of the current one, this gives 420.
std::int32_t NUpdateInPlayBefore::GetSize() const { return detail::Add32(_size, _sizeC); }

detail::Progress NUpdateInPlayBefore::Progress() const { return {GetSize(), _sizeT.load(), _n.load(), _nT.load()}; }

std::optional<NUpdateDataItem> NUpdateInPlayBefore::GetItem() {
    if (_data.empty()) return std::nullopt;
    NUpdateDataItem item = std::move(_data.front());
    _data.pop_front();
    return item;
}

void NUpdateInPlayBefore::StartUpdate() {
    const std::string downloadDir = NUpdate::GetDownloadDir();
    _done.clear();
    while (auto item = GetItem()) {
        if (_fetch->Stopped()) return;
        const std::string temp = downloadDir + item->Path;
        // A complete copy left in the download folder by an earlier run counts as done without a
        // fetch.
        if (NUpdate::FileIsChanged(temp, *item)) {
            const std::string url = _lists->_verUrl + item->EscapedPlayTimeURL();
            for (;;) {
                std::string error;
                try {
                    auto result = _fetch->DownloadChecked(
                        url, temp, *item,
                        [this](std::int64_t received, std::int64_t total) {
                            Web_DownloadProgressChanged(received, total);
                        },
                        [this] { Web_DownloadFileCompleted(); });
                    if (!result) return;  // disposed
                    error = *result;
                } catch (const std::exception& e) {
                    error = e.what();
                }
                // Attempts have no limit: the loop is left by an empty error, which means success,
                // or by a stop.
                if (error.empty()) break;
                detail::LogDownloadFailed(url, error);
                NUpdate::OnTip(item->Path);
                if (_fetch->Pause(RetryWait)) return;
            }
        }
        _n.fetch_add(1);
        _size = detail::Add32(_size, item->Size);
        _done.push_back(std::move(*item));
    }
    if (!_fetch->Stopped()) UpdateEnd();
}

void NUpdateInPlayBefore::UpdateEnd() {
    try {
        NUpdate::OnMsg("sys@8", "");
        // Only the files this run fetched and checked (or found complete): anything else in the
        // download folder is no business of this step, and stays for the update that owns it.
        const std::string downloadDir = NUpdate::GetDownloadDir();
        const std::string count = std::to_string(_done.size());
        // This step records nothing in the installed list: the files it moves are noted as not
        // recorded, so that no later update trusts the lists for them.
        detail::AddUnrecorded(_done);
        // A stop or failure half way leaves the files moved so far in place; they are noted
        // already.
        for (size_t i = 0; i < _done.size(); ++i) {
            if (_fetch->Stopped()) return;
            detail::MoveIntoPlace(downloadDir + _done[i].Path, NDir::Sys_persistentDataPath + _done[i].Path);
            NUpdate::OnMsg("sys@8", std::to_string(i) + "/" + count);
        }
        if (_fetch->Stopped()) return;
        NUpdate::OnEnd();
    } catch (const std::exception& e) {
        NUpdate::OnInstallFailed(e.what());
    }
}

void NUpdateInPlayBefore::Web_DownloadProgressChanged(std::int64_t received, std::int64_t) {
    _sizeC = detail::Low32(received);
}

// Runs before the row's size enters _size, so a finished file is not counted twice.
void NUpdateInPlayBefore::Web_DownloadFileCompleted() { _sizeC = 0; }

// The stop comes first, since it wakes a waiting download or pause that the join would otherwise
// sit out. The queue is cleared after the join because the worker pops from it without a lock.
void NUpdateInPlayBefore::Dispose() {
    _fetch->Stop();
    detail::JoinOrDetach(_t);
    _data.clear();
}

}  // namespace QX
