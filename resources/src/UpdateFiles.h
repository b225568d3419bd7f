#pragma once
// What the update strategies share below their public faces: the file check, the install
// target of a downloaded file, 32-bit counter arithmetic, and the blocking download of the
// play-time strategies.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/net/HttpClient.h"
#include "resources/NUpdateDataItem.h"

namespace QX {

// Why the file at path is not the one of (size, key): missing, another length, unreadable,
// another MD5; nothing when it is. The digest (read as a stream) is only made when the
// length agrees.
std::optional<std::string> FileMismatch(const std::string& path, std::int32_t size, const std::string& key);

// Where a file listed below the download folder lands: its name with "\" turned into "/",
// the download folder at its start replaced by the persistent data folder.
std::string InstallTarget(const std::string& file, const std::string& downloadDir, const std::string& persistentDir);
// Copies a file from below the download folder to its install target (folder made, a
// temporary file renamed into place).
void InstallFile(const std::string& file, const std::string& downloadDir, const std::string& persistentDir);

// Joins a strategy's thread, or lets it end by itself when the call comes from that thread.
void JoinOrDetach(std::thread& t);

// The counters are 32-bit, as the lists' sizes are: files of 2 GiB or more wrap.
inline std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
inline std::int32_t Add32(std::int32_t a, std::int64_t b) { return Low32(static_cast<std::int64_t>(a) + b); }

// "下载失败：{0} \r\n{1}".
void LogDownloadFailed(const std::string& url, const std::string& message);

// One blocking download at a time on a strategy's own thread, which Stop (from any thread)
// ends at once: the download in flight is cancelled and a pause between attempts ends.
class NUpdateFetch {
public:
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    // Fetches url into path and waits for the end. The error text ("" for success), or nothing
    // when stopped. onProgress and onEnd run on the client's notification thread.
    std::optional<std::string> Download(const std::string& url, const std::string& path, const Progress& onProgress,
                                        const std::function<void()>& onEnd);
    // One attempt at a play-time file: makes the folder of path, deletes a copy there, fetches
    // url into it and checks it against the row (size and MD5), deleting a copy that is not the
    // row's file. The error text ("" when the file arrived right), or nothing when stopped.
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
    mutable std::mutex _mutex;       // guards _stopped, _done and _result
    std::condition_variable _wake;   // stopped, or the download ended
    bool _stopped = false;
    bool _done = false;
    Engine::HttpResult _result;
};

}  // namespace QX
