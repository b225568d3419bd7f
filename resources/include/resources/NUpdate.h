#pragma once
// The front of the content update, and the normal update.
//
// NUpdate holds the current update's lists (NUpdateData), the game's three callbacks, the part
// table with its file "verPart.txt", and what every strategy shares: the download folder
// "download0/" below the persistent data folder, the file-change test and the delivery of
// messages to the main thread. NUpdateNormal fetches every changed file through one download
// queue (NWeb1) into the download folder, then installs them all into the persistent data folder
// and writes the installed list "verDataNew.bytes", the part table and the version mark
// "verID.txt".
//
// The game drives it all, on the main thread, in this order: Init; the URLs and the target
// version on _data; _data->AddDataItem_Up with the remote list; CheckUpdatePart; GetUpdateDatas;
// a strategy (for the normal one Init_UpdateNormal, NeedLoad, Start_UpdateNormal, progress
// polling, the end callback); Dispose.
//
// The install step first notes every path it is about to move in NUpdateData::UnrecordedList,
// moves each checked download into place (a rename), then writes the version mark "verID.txt",
// the part table and the installed list "verDataNew.bytes", takes the paths out of the note,
// and deletes the download folder. A file in the persistent folder is so always either
// recorded in the installed list or noted, whatever put it there and wherever a run stopped:
// the comparison fetches a noted file again instead of trusting the lists, so an update never
// ends with success over a persistent copy that is not the file its target wants. The
// installed list comes after the moves on purpose: until it is in place the files stay in the
// fetch list of the next run, which finds them in place (or complete in the download folder)
// and finishes the step without downloading them again. Only the files of
// this update's rows are installed; anything else in the download folder (a torn file of a
// killed run, say) goes with the folder.
//
// Threads. The normal update downloads and installs on the queue's threads, never on the main
// thread; messages and the end callback are posted to the main-thread queue, so they reach the
// game inside VR::NThread::Update, in order. Message keys: "sys@8" (the install step's
// progress: "" before and after the moving, "i/n" for every eighth file) and "sys@err" (the
// install step failed, with the failure's message: no end callback follows, and a new run
// finishes the step).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/NUpdateData.h"
#include "resources/NUpdateDataItem.h"
#include "resources/NWeb1.h"
#include "resources/detail/ClassWide.h"
#include "resources/detail/Guarded.h"
#include "resources/detail/Progress.h"
#include "zutil/Dict.h"

namespace QX {

class NUpdateNormal;
class NUpdateInPlayBefore;

class NUpdate {
public:
    NUpdate() = default;

    // The class-wide state. Each field takes its own lock on every read and write (see
    // detail::Guarded), so any thread may use it; the part table's operations below hold its
    // lock for their whole run.
    static std::atomic<bool> IsInited;  // from Init to Dispose
    static detail::Guarded<std::shared_ptr<NUpdateData>> _data;
    static detail::Guarded<std::shared_ptr<NUpdateNormal>> _updateNormal;
    // The before-play strategy, when the game uses one and stores it here (Dispose stops it).
    static detail::Guarded<std::shared_ptr<NUpdateInPlayBefore>> _updateInPlayBefore;
    // The game's callbacks, always called on the main thread (see OnEnd).
    static detail::Guarded<std::function<void()>> _onEnd;
    static detail::Guarded<std::function<void(const std::string& key, const std::string& arg)>> _onMsg;
    // A download just failed (before-play).
    static detail::Guarded<std::function<void(const std::string& path)>> _onTip;
    // The part table: true = the part's update is complete. Absent until CheckUpdatePart.
    static detail::Guarded<std::optional<Dict<std::string, bool>>> VerParts;

    // _data = a new NUpdateData; IsInited = true. s is not used.
    static void Init(const std::string& s = {});
    // Clears the callbacks, stops and drops the strategies (the play-time one too);
    // IsInited = false. _data and VerParts stay.
    static void Dispose();
    // Sets the three callbacks; what Start_UpdateNormal does first, and the way to set them
    // for the play-time strategies. Any thread.
    static void SetCallbacks(std::function<void(const std::string&, const std::string&)> onMsg,
                             std::function<void(const std::string&)> onTip, std::function<void()> onEnd);

    static std::string GetPartDes(std::int32_t id) { return "Part" + std::to_string(id); }
    static std::string GetPartDes(std::string_view id) { return "Part" + std::string(id); }
    // The persistent data folder followed by "download0/".
    static std::string GetDownloadDir();
    // Deletes the folder with everything below it; nothing when there is none. Throws IOError.
    static void DeleteDir(const std::string& path);
    // Whether the file at path differs from the row d: missing, another length, or (only when
    // the length agrees) another MD5, hashed as a stream.
    static bool FileIsChanged(const std::string& path, const NUpdateDataItem& d);

    // Post to the main thread when the callback is set now; the callback as it is set then
    // runs inside the next NThread::Update, with these arguments. Any thread.
    static void OnEnd();
    static void OnMsg(const std::string& e, const std::string& arg);
    static void OnTip(const std::string& e);

    // A new normal strategy for the parts named (an earlier one is disposed first).
    static void Init_UpdateNormal(std::vector<std::string> parts);
    // Stores the three callbacks, then starts the normal strategy. Needs Init_UpdateNormal.
    static void Start_UpdateNormal(std::function<void(const std::string&, const std::string&)> onMsg,
                                   std::function<void(const std::string&)> onTip, std::function<void()> onEnd);

    // A new empty part table at once, then the one read from "verPart.txt" (the persistent copy
    // when there is one, else the packaged one), then endFn. A row without a state, with a state
    // that is not a boolean, or with a name already read logs "更新信息解析错误:" and the row,
    // and is skipped.
    static void CheckUpdatePart(std::function<void()> endFn = {});
    // Whether the parts named are complete (a name the table lacks counts as complete); for an
    // empty list, whether every part of the table is. The three need CheckUpdatePart first
    // (std::logic_error otherwise).
    static bool IsUpdateEnd(const std::vector<std::string>& parts);
    // Marks the parts complete (adding those missing) and saves the table.
    static void UpdatePartEnd(const std::vector<std::string>& parts);
    // Marks pending every part named in a part list (the text before the first ":" of each row,
    // a byte-order mark at its start dropped) and saves the table.
    static void SetAndSaveUpdatePartInfo(const std::string& infoUpdate);
    // The part names of a server's part list, in its order: what SetAndSaveUpdatePartInfo
    // marks pending.
    static std::vector<std::string> PartNames(std::string_view infoUpdate);

    // An install step that failed: logs the message and posts "sys@err" with it.
    static void OnInstallFailed(const std::string& message);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::atomic<bool> NUpdate::IsInited = detail::ClassWide<&NUpdate::IsInited>(false);
inline detail::Guarded<std::shared_ptr<NUpdateData>> NUpdate::_data = detail::ClassWide<&NUpdate::_data>();
inline detail::Guarded<std::shared_ptr<NUpdateNormal>> NUpdate::_updateNormal =
    detail::ClassWide<&NUpdate::_updateNormal>();
inline detail::Guarded<std::shared_ptr<NUpdateInPlayBefore>> NUpdate::_updateInPlayBefore =
    detail::ClassWide<&NUpdate::_updateInPlayBefore>();
inline detail::Guarded<std::function<void()>> NUpdate::_onEnd = detail::ClassWide<&NUpdate::_onEnd>();
inline detail::Guarded<std::function<void(const std::string& key, const std::string& arg)>> NUpdate::_onMsg =
    detail::ClassWide<&NUpdate::_onMsg>();
inline detail::Guarded<std::function<void(const std::string& path)>> NUpdate::_onTip =
    detail::ClassWide<&NUpdate::_onTip>();
inline detail::Guarded<std::optional<Dict<std::string, bool>>> NUpdate::VerParts =
    detail::ClassWide<&NUpdate::VerParts>();

namespace detail {
// Tests stop the update, its strategies and the play-time one included, before any class-wide
// state goes back.
inline const ResetStop updateStop{ResetStage::Update, &NUpdate::Dispose};
}  // namespace detail

class NUpdateNormal {
public:
    NUpdateNormal() = default;
    // Disposes the strategy.
    ~NUpdateNormal();
    NUpdateNormal(const NUpdateNormal&) = delete;
    NUpdateNormal& operator=(const NUpdateNormal&) = delete;

    // clang-format off
    std::int32_t _sizeT = 0;  // bytes to fetch; main thread
    std::int32_t _nT = 0;     // files to fetch; main thread
    std::shared_ptr<NWeb1> _web;  // the download queue, from Start on
    std::vector<std::string> UpdateParts;  // marked complete at the end

    // _sizeT and _nT from the files to fetch (NUpdate::_data->_data). With nothing to fetch, a
    // download folder left by an install step that was cut short after its last write is
    // deleted.
    void Init();
    // clang-format on
    // False inside the editor unless NApp0::IsEditorUpdate; otherwise whether there are files.
    bool NeedLoad() const;
    // Fetches every file that is neither complete in the download folder nor already in place
    // (a copy left by an interrupted run, or a file an interrupted install step moved, is not
    // fetched again), with its size and MD5 so that a wrong download is retried; sets _sizeT and
    // _nT to what is fetched; starts the queue on its own thread, and keeps it QueueAhead files
    // ahead of the download (its own counters _nT and _sizeT so count only what it has been
    // given). When the queue ends, the install step runs on the queue's thread.
    void Start();
    // The bytes done and the files done; 0 before Start.
    std::int32_t GetSize() const { return _web ? _web->GetSize() : 0; }
    std::int32_t _n() const { return _web ? _web->_n.load() : 0; }
    // GetSize, _sizeT, _n and _nT, read together. Any thread.
    detail::Progress Progress() const;
    // Disposes the queue; an install step under way stops before its next file or step.
    void Dispose();

private:
    void Fn_End(NWeb1* e);
    void UpdateEnd();
    // Queues the next count files of _toFetch.
    void Feed(NWeb1& web, size_t count);

    // Files the queue holds ahead of the one downloading.
    static constexpr size_t QueueAhead = 16;

    std::shared_ptr<NUpdateData> _lists;  // NUpdate::_data as Start found it
    std::vector<bool> _inPlace;           // by row of _lists->_data: the target is the row's file already
    std::vector<std::uint32_t> _toFetch;  // the rows of _lists->_data to download, in order
    size_t _fed = 0;                      // how many of them have been queued; see Feed
    std::atomic<bool> _stopped{false};    // Dispose has begun
};

}  // namespace QX
