#pragma once
// What the update strategies share below their public faces: the file check, moving a checked
// download into place, 32-bit counter arithmetic, the "下载失败：" line, and the blocking
// download of the play-time strategies.
//
// Files below the persistent data folder are only ever replaced by a rename: a download lands
// in the download folder, is checked against its row (size and MD5) and is then renamed over
// its target, so a target is always either the old or the whole new file, whenever the
// process dies.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/net/HttpClient.h"
#include "resources/NUpdateDataItem.h"

namespace QX::detail {

// Why the file at path is not the one of (size, key): missing, another length, unreadable,
// another MD5; nothing when it is. The digest (read as a stream) is only made when the
// length agrees.
std::optional<std::string> FileMismatch(const std::string& path, std::int32_t size, const std::string& key);
// The same for a file of `bytes` bytes whose digest is md5, as counted and hashed while it was
// written.
std::optional<std::string> BytesMismatch(std::int64_t bytes, const std::string& md5, std::int32_t size,
                                         const std::string& key);

// Moves a checked download to its target below the persistent data folder: makes the
// target's folder and renames the file over it (one step, on the same file system). Like the
// copies it replaces it does not flush the file to disk first: a process that dies never
// leaves a torn target, a power cut may. Throws IOError.
void MoveIntoPlace(const std::string& from, const std::string& target);

// Moves whole folders where it can: a folder of the download folder that holds nothing but
// files of rows still to move (moved[i] false), none of them in a subfolder, and whose target
// folder does not exist yet, is renamed into place in one step (the common case of a first
// update: thousands of new files in a new folder). Marks the rows it moved. What it leaves is
// moved file by file. Throws IOError.
void MoveNewFolders(const std::vector<NUpdateDataItem>& rows, std::vector<bool>& moved, const std::string& downloadDir,
                    const std::string& persistentDir);

// The list of paths put into the persistent folder and not yet recorded
// (NUpdateData::UnrecordedList). Each call reads and rewrites the whole file (a rename, as every
// list write), under one lock of the process. A missing or unreadable file holds nothing.
std::unordered_set<std::string> ReadUnrecorded();
// Adds the rows' paths; called before any of them is moved into place. Throws IOError.
void AddUnrecorded(const std::vector<NUpdateDataItem>& rows);
// Takes the rows' paths out, once the installed list records them; the file goes when it is
// left empty. Throws IOError.
void RemoveUnrecorded(const std::vector<NUpdateDataItem>& rows);
// Whether anything lies at the path below the persistent data folder.
bool PersistentCopyExists(const std::string& path);

// Removes what a run killed while writing one of the update's lists in the persistent folder
// left beside it: the temporary files ".<list>.tmp-<pid>-<n>" of "verID.txt", "verPart.txt",
// "verDataNew.bytes" and NUpdateData::UnrecordedList whose process is gone (a live one may be
// writing it). Nothing else; a file that cannot be removed is logged and left.
void RemoveLeftoverListFiles(const std::string& persistentDir);

// Joins a strategy's thread, or lets it end by itself when the call comes from that thread.
void JoinOrDetach(std::thread& t);

// The counters are 32-bit, as the lists' sizes are: files of 2 GiB or more wrap.
inline std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
inline std::int32_t Add32(std::int32_t a, std::int64_t b) { return Low32(static_cast<std::int64_t>(a) + b); }

// "下载失败：{0} \r\n{1}".
void LogDownloadFailed(const std::string& url, const std::string& message);

// One blocking download at a time on a strategy's own thread, which Stop (from any thread)
// ends at once: the download in flight is cancelled and a pause between attempts ends.
class BlockingDownload {
public:
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    // One attempt at a file of a row: makes the folder of path, deletes a copy there, fetches
    // url into it (a body longer than the row's size is cut at once) and checks it against the
    // row (size and MD5), deleting a copy that is not the row's file. The error text ("" when
    // the file arrived right), or nothing when stopped. A file-system failure is an error text
    // like any other. onProgress and onEnd run on the client's notification thread.
    std::optional<std::string> DownloadChecked(const std::string& url, const std::string& path,
                                               const NUpdateDataItem& row, const Progress& onProgress = {},
                                               const std::function<void()>& onEnd = {});
    // Waits the time given; true (at once) when stopped.
    bool Pause(std::chrono::milliseconds time);
    void Stop();
    bool Stopped() const;
    // Open again, for a new run.
    void Reset();

private:
    std::optional<std::string> Download(const std::string& url, const std::string& path, std::int64_t maxBytes,
                                        const Progress& onProgress, const std::function<void()>& onEnd);

    mutable std::mutex _mutex;      // guards _stopped, _done and _result
    std::condition_variable _wake;  // stopped, or the download ended
    bool _stopped = false;
    bool _done = false;
    Engine::HttpResult _result;
};

}  // namespace QX::detail
