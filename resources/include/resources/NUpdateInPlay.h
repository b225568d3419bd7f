#pragma once
// The in-play update: while the game plays, fetches every file of the fetch list on a thread of
// its own, each with a blocking download retried every 500 ms, and installs each into the
// persistent data folder as soon as it arrives and is checked (a rename into place). Files that
// held-back load requests wait for are fetched first; the load manager releases such a request
// once IsLoaded holds for its path. A file already in place (the before-play update's) is
// recorded without a download. At the end it writes "verID.txt", marks UpdateParts complete,
// writes "verDataNew.bytes" last, deletes the download folder and logs "====》动态更新完成。";
// no callback reaches the game, but for "sys@err" when the end step fails.
//
// The game sets UpdateParts, calls Start after NUpdate::Init and GetUpdateDatas, and Dispose
// (or NUpdate::Dispose) when it leaves or restarts. All state is class-wide.
//
// Threads. _dataFirst is shared by the main thread (IsLoading) and the update thread
// (GetItem) under _dataFirstLock; _dataLoaded has its own lock; _data is the update thread's
// alone while it runs. The fetch list NUpdate::_data->_dataDt, and the remote list it looks up
// through, are read by both and written by neither during the update.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "resources/NL_Info.h"
#include "resources/NUpdateDataItem.h"
#include "resources/detail/ClassWide.h"
#include "resources/detail/Progress.h"
#include "zutil/LockDict.h"

namespace QX {

class NUpdateInPlay {
public:
    NUpdateInPlay() = default;

    // The files still to fetch, in fetch-list order.
    static std::deque<NUpdateDataItem> _data;
    // The files installed during the current play-time update, by their version-list path.
    // The update's thread adds to it while the main thread tests it.
    static LockDict<std::string, NUpdateDataItem> _dataLoaded;
    // Files that waiting load requests need, served first; guarded by _dataFirstLock.
    static std::deque<NUpdateDataItem> _dataFirst;
    // clang-format off
    static inline std::mutex _dataFirstLock;  // guards _dataFirst
    static std::thread _t;                    // the update thread, from Start on; main thread
    static std::vector<std::string> UpdateParts;  // marked complete at the end; set before Start

    // Queues the fetch list and starts the thread. Throws std::logic_error while an earlier
    // run's thread still runs (Dispose first).
    static void Start();
    // clang-format on
    // Whether the request must wait for this update: its path is in the fetch list and not
    // installed yet. When so, its file is fetched next. Main thread.
    static bool IsLoading(const NL_Info& e);
    // True when the request's logical path has arrived (exact comparison). Main thread.
    static bool IsLoaded(const NL_Info& e) { return _dataLoaded.ContainsKey(e._path); }
    // Puts the fetch list's item for path first, without taking _dataFirstLock: the caller
    // holds it, or no update thread runs. Whether the fetch list holds path.
    static bool AddLoadFirst_noLock(const std::string& path);
    // The next file to fetch: a file asked for first, else the next of the list; files already
    // installed are passed over. Nothing when none is left.
    static std::optional<NUpdateDataItem> GetItem();
    // The thread's body.
    static void StartUpdate();
    // Stops the thread (the download in flight is cancelled, a retry wait ends at once; no
    // further file is fetched or installed), joins it, then empties _data, _dataLoaded and
    // _dataFirst. _t stays. NUpdate::Dispose calls it.
    static void Dispose();
    // Whether the update thread has started and not yet finished (the in-play update has no
    // end callback; tools poll this).
    static bool IsRunning() { return _running.load(); }
    // The bytes and files installed during this update against those of the fetch list, read
    // together. Any thread.
    static detail::Progress Progress();

private:
    static void UpdateEnd();
    static void Installed(const NUpdateDataItem& item);  // into _dataLoaded, counted

    static std::atomic<std::int64_t> _bytes;       // sizes of the files installed
    static std::atomic<std::int64_t> _bytesTotal;  // sizes of the fetch list
    static std::atomic<std::int32_t> _filesTotal;  // files of the fetch list

    static std::atomic<bool> _running;  // the thread has not finished
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::deque<NUpdateDataItem> NUpdateInPlay::_data = detail::ClassWide<&NUpdateInPlay::_data>();
inline LockDict<std::string, NUpdateDataItem> NUpdateInPlay::_dataLoaded =
    detail::ClassWide<&NUpdateInPlay::_dataLoaded>();
inline std::deque<NUpdateDataItem> NUpdateInPlay::_dataFirst = detail::ClassWide<&NUpdateInPlay::_dataFirst>();
inline std::thread NUpdateInPlay::_t = detail::ClassWide<&NUpdateInPlay::_t>();
inline std::vector<std::string> NUpdateInPlay::UpdateParts = detail::ClassWide<&NUpdateInPlay::UpdateParts>();
inline std::atomic<std::int64_t> NUpdateInPlay::_bytes = detail::ClassWide<&NUpdateInPlay::_bytes>(std::int64_t{0});
inline std::atomic<std::int64_t> NUpdateInPlay::_bytesTotal =
    detail::ClassWide<&NUpdateInPlay::_bytesTotal>(std::int64_t{0});
inline std::atomic<std::int32_t> NUpdateInPlay::_filesTotal = detail::ClassWide<&NUpdateInPlay::_filesTotal>(0);
inline std::atomic<bool> NUpdateInPlay::_running = detail::ClassWide<&NUpdateInPlay::_running>(false);

namespace detail {
// Tests stop the update thread before any class-wide state goes back.
inline const ResetStop inPlayStop{ResetStage::Update, &NUpdateInPlay::Dispose};
}  // namespace detail

}  // namespace QX
