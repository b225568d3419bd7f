#pragma once
// The before-play update: fetches, on a thread of its own, only the six files the game needs
// before play starts (a navigation-mesh bundle, a data bundle, the two "chs" language texts and
// two login-panel bundles), each with a blocking download retried every 500 ms, then installs
// them, each checked against its row, into the persistent data folder (a rename into place).
//
// It writes no version list, part table or version mark, and leaves the rest of the download
// folder alone: an in-play update started afterwards on the same fetch list finds the six in
// place, records them without fetching them again, and records every file.
//
// The game makes it after NUpdate::Init and GetUpdateDatas, stores it in
// NUpdate::_updateInPlayBefore (so that NUpdate::Dispose stops it), sets NUpdate's callbacks,
// then Init, NeedLoad, Start; it polls the counters and hears the rest through the callbacks:
// a tip with the path after each failed attempt, "sys@8" messages ("" then "i/n" after every
// installed file), then the end callback; "sys@err" with the message when the install fails.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "resources/NUpdateData.h"
#include "resources/NUpdateDataItem.h"
#include "resources/detail/Progress.h"

namespace QX {

namespace detail {
class BlockingDownload;
}

class NUpdateInPlayBefore {
public:
    // The essential files, in the order they are fetched.
    static inline const std::vector<std::string> Files = {
        "ab/sc/navmesh.ab",       "ab/ab_data.ab",        "Language/chs/txt.bytes",
        "Language/chs/xml.bytes", "ab/ui/panlogin_bg.ab", "ab/ui/panlogin_account.ab",
    };

    NUpdateInPlayBefore();
    // Disposes the strategy.
    ~NUpdateInPlayBefore();
    NUpdateInPlayBefore(const NUpdateInPlayBefore&) = delete;
    NUpdateInPlayBefore& operator=(const NUpdateInPlayBefore&) = delete;

    std::thread _t;                     // the download thread, from Start on
    std::deque<NUpdateDataItem> _data;  // the files still to fetch; the thread's alone while it runs
    // Written by the thread, polled by the game.
    std::atomic<std::int32_t> _size{0};   // bytes of the files done: the sum of their list sizes
    std::atomic<std::int32_t> _sizeT{0};  // bytes to fetch
    std::atomic<std::int32_t> _n{0};      // files done
    std::atomic<std::int32_t> _nT{0};     // files to fetch
    std::atomic<std::int32_t> _sizeC{0};  // bytes received of the current file; 0 after each completion

    // Queues each essential file that the fetch list holds and whose persistent copy differs.
    void Init();
    bool NeedLoad() const { return _nT > 0; }
    // Starts the thread. Throws std::logic_error while an earlier run's thread still runs.
    void Start();
    // _size + _sizeC.
    std::int32_t GetSize() const;
    // GetSize, _sizeT, _n and _nT, read together. Any thread.
    detail::Progress Progress() const;
    // Removes and returns the next queued file.
    std::optional<NUpdateDataItem> GetItem();
    // The thread's body: every queued file into the download folder, then the install step.
    void StartUpdate();
    // Stops the thread (the download in flight is cancelled, a retry wait ends at once; no
    // further file is fetched or installed), joins it and empties the queue. _t stays.
    void Dispose();

private:
    void UpdateEnd();
    void Web_DownloadProgressChanged(std::int64_t received, std::int64_t total);
    void Web_DownloadFileCompleted();

    // clang-format off
    std::unique_ptr<detail::BlockingDownload> _fetch;  // the blocking download, which Dispose stops
    std::vector<NUpdateDataItem> _done;  // the files fetched (or found complete) by this run; the thread's
    std::shared_ptr<NUpdateData> _lists;   // NUpdate::_data as Init found it
    std::atomic<bool> _running{false};     // the thread has not finished
};
// clang-format on

}  // namespace QX
