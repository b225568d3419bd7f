/*
 * Does the file work the updates share: it checks files against their list rows, moves downloads
 * into the persistent folder, keeps the list of files placed there but not yet recorded, and runs
 * downloads that block their caller. An update notes its paths with AddUnrecorded before the first
 * move, and RemoveUnrecorded takes them out once the installed list is written. That list is a
 * text file of paths, read and rewritten whole under one lock. BlockingDownload turns a client's
 * completion callback into a return value through a condition variable, which Stop signals too.
 */
#include "UpdateFiles.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "engine/services/Log.h"
#include "resources/NUpdateData.h"
#include "resources/NWeb1.h"
#include "zutil/NDir.h"
#include "zutil/ZDirectory.h"
#include "zutil/ZEncrypt.h"
#include "zutil/ZFile.h"

namespace QX::detail {

// Returns nothing for a match, else the reason. The cheap tests come first, so the whole file is
// read for its MD5 only when its size is right.
std::optional<std::string> FileMismatch(const std::string& path, std::int32_t size, const std::string& key) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "the file is missing";
    // The size alone decides here, so the expected key stands in for the MD5 not computed: 90
    // bytes for a row of 100 gives "the file has 90 bytes where 100 were expected".
    if (static_cast<std::int64_t>(st.st_size) != size) return BytesMismatch(st.st_size, key, size, key);
    auto md5 = ZEncrypt::MD5File(path);
    if (!md5) return "the file cannot be read";
    return BytesMismatch(size, *md5, size, key);
}

std::optional<std::string> BytesMismatch(std::int64_t bytes, const std::string& md5, std::int32_t size,
                                         const std::string& key) {
    if (bytes != size)
        return "the file has " + std::to_string(bytes) + " bytes where " + std::to_string(size) + " were expected";
    // Compared character by character, so upper-case hex digits do not match lower-case ones.
    if (md5 != key) return "the file's MD5 is " + md5 + " where " + key + " was expected";
    return std::nullopt;
}

// rename replaces an existing target file in one step, so a reader finds the old file or the new
// one, not a part. It works only within one file system; across two it fails and this throws.
void MoveIntoPlace(const std::string& from, const std::string& target) {
    // The target's folder is made only when the rename says it is missing: most are there.
    if (std::rename(from.c_str(), target.c_str()) == 0) return;
    int error = errno;
    // A missing source gives ENOENT as well; the second rename then fails again and its error is
    // thrown.
    if (error == ENOENT) {
        ZDirectory::CreateDir(target, true);
        if (std::rename(from.c_str(), target.c_str()) == 0) return;
        error = errno;
    }
    throw IOError("cannot move '" + from + "' to '" + target + "': " + std::strerror(error));
}

// A shortcut that moves a whole new folder with one rename. Rows it cannot treat so keep false in
// moved, which must have an entry for each row, and are left to be moved one by one.
void MoveNewFolders(const std::vector<NUpdateDataItem>& rows, std::vector<bool>& moved, const std::string& downloadDir,
                    const std::string& persistentDir) {
    // The rows still to move, by their folder below the content root.
    std::unordered_map<std::string_view, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (moved[i]) continue;
        std::string_view path = rows[i].Path;
        const size_t slash = path.rfind('/');
        // "a/b/x.txt" goes under folder "a/b"; a path without a folder, or with a backslash, is
        // left out.
        if (slash == std::string_view::npos || path.find('\\') != std::string_view::npos) continue;
        byFolder[path.substr(0, slash)].push_back(i);
    }
    for (const auto& [folder, members] : byFolder) {
        const std::string from = downloadDir + std::string(folder);
        const std::string target = persistentDir + std::string(folder);
        struct stat st {};
        // lstat does not follow links, so even a dangling link at the target counts as there; only
        // a name surely absent goes on.
        if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) continue;
        // Every entry a regular file of these rows: nothing else may go along.
        std::unordered_set<std::string_view> names;
        for (size_t i : members) names.insert(std::string_view(rows[i].Path).substr(folder.size() + 1));
        DIR* dir = ::opendir(from.c_str());
        if (!dir) continue;
        size_t seen = 0;
        bool only = true;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            unsigned char type = entry->d_type;
            // Some file systems do not report the type, so lstat decides. An entry it cannot read
            // is taken for a folder, which rules out the move.
            if (type == DT_UNKNOWN) {
                struct stat es {};
                type = ::lstat((from + "/" + std::string(name)).c_str(), &es) == 0 && S_ISREG(es.st_mode) ? DT_REG
                                                                                                          : DT_DIR;
            }
            if (type != DT_REG || !names.contains(name)) {
                only = false;
                break;
            }
            ++seen;
        }
        ::closedir(dir);
        // Names in a folder are distinct and each one seen is in the set, so equal counts mean
        // that no file is missing: two seen of three names leaves the folder alone. Rows with the
        // same path count once.
        if (!only || seen != names.size()) continue;
        // clang-format off
        ZDirectory::CreateDir(target, true);  // its parent
        if (std::rename(from.c_str(), target.c_str()) != 0) continue;  // file by file, then
        for (size_t i : members) moved[i] = true;
        // clang-format on
    }
}

namespace {

std::mutex& UnrecordedLock() {
    static std::mutex lock;
    return lock;
}

std::string UnrecordedPath() { return NDir::Sys_persistentDataPath + std::string(NUpdateData::UnrecordedList); }

// The file's rows as views into its bytes, in its order; called under UnrecordedLock.
struct UnrecordedFile {
    // The views in paths point into this buffer, which must outlive them unchanged.
    std::optional<Bytes> bytes;
    std::vector<std::string_view> paths;
};
UnrecordedFile ReadUnrecordedLocked() {
    UnrecordedFile file{ZFile::GetFileBytes(UnrecordedPath()), {}};
    if (!file.bytes) return file;
    std::string_view text(reinterpret_cast<const char*>(file.bytes->data()), file.bytes->size());
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        // Without a further "\r\n" this takes all that is left, so an unfinished last row still
        // counts: "a\r\n\r\nb" gives "a" and "b".
        std::string_view row = text.substr(0, end);
        if (!row.empty()) file.paths.push_back(row);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return file;
}

void WriteUnrecordedLocked(const std::vector<std::string_view>& paths) {
    // An empty list is kept as no file at all; remove reports no error when there was none.
    if (paths.empty()) {
        std::error_code error;
        std::filesystem::remove(UnrecordedPath(), error);
        if (error) throw IOError("cannot delete '" + UnrecordedPath() + "': " + error.message());
        return;
    }
    size_t size = 0;
    for (std::string_view path : paths) size += path.size() + 2;
    std::string text;
    text.reserve(size);
    for (std::string_view path : paths) text.append(path).append("\r\n");
    ZFile::CreateFile(BytesView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), UnrecordedPath());
}

// The rows' places in path order (of one path, the earlier first): a set of their paths that
// costs four bytes a row, where a hash set of a hundred thousand paths costs megabytes.
std::vector<std::uint32_t> ByPath(const std::vector<NUpdateDataItem>& rows) {
    std::vector<std::uint32_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // Stable, because AddUnrecorded takes the first of equal paths as the one that comes first in
    // the rows.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return rows[a].Path < rows[b].Path; });
    return order;
}

bool HasPath(const std::vector<NUpdateDataItem>& rows, const std::vector<std::uint32_t>& byPath,
             std::string_view path) {
    // lower_bound gives the first path not less than the one sought, which may be a different one,
    // hence the comparison after it. byPath must come from these same rows.
    auto it = std::lower_bound(byPath.begin(), byPath.end(), path,
                               [&](std::uint32_t row, std::string_view p) { return rows[row].Path < p; });
    return it != byPath.end() && rows[*it].Path == path;
}

}  // namespace

std::unordered_set<std::string> ReadUnrecorded() {
    std::lock_guard lock(UnrecordedLock());
    const auto file = ReadUnrecordedLocked();
    std::unordered_set<std::string> paths;
    // Copied into strings, since the views end with the file's bytes on return.
    for (std::string_view path : file.paths) paths.emplace(path);
    return paths;
}

void AddUnrecorded(const std::vector<NUpdateDataItem>& rows) {
    if (rows.empty()) return;
    std::lock_guard lock(UnrecordedLock());
    auto file = ReadUnrecordedLocked();
    // A sorted copy for the search; file.paths itself keeps the order of the file.
    std::vector<std::string_view> known = file.paths;
    std::sort(known.begin(), known.end());
    // Each path once, where it first comes, unless the file has it already.
    const auto byPath = ByPath(rows);
    std::vector<bool> adds(rows.size(), false);
    // For rows b, a, b and a file that has a, the sorted places are 1, 0, 2: a is known, the first
    // b is added, and the second is skipped as equal to its neighbour.
    for (size_t k = 0; k < byPath.size(); ++k) {
        const std::string& path = rows[byPath[k]].Path;
        if (k > 0 && rows[byPath[k - 1]].Path == path) continue;
        adds[byPath[k]] = !std::binary_search(known.begin(), known.end(), std::string_view(path));
    }
    const size_t before = file.paths.size();
    for (size_t i = 0; i < rows.size(); ++i)
        if (adds[i]) file.paths.push_back(rows[i].Path);
    // Nothing new means no write.
    if (file.paths.size() != before) WriteUnrecordedLocked(file.paths);
}

void RemoveUnrecorded(const std::vector<NUpdateDataItem>& rows) {
    std::lock_guard lock(UnrecordedLock());
    auto file = ReadUnrecordedLocked();
    if (file.paths.empty()) return;
    const auto byPath = ByPath(rows);
    std::vector<std::string_view> left;
    for (std::string_view path : file.paths)
        if (!HasPath(rows, byPath, path)) left.push_back(path);
    // When no path is left, this deletes the file.
    if (left.size() != file.paths.size()) WriteUnrecordedLocked(left);
}

bool PersistentCopyExists(const std::string& path) {
    struct stat st {};
    // lstat, so a link counts as a copy even when what it points to is gone.
    return ::lstat((NDir::Sys_persistentDataPath + path).c_str(), &st) == 0;
}

void RemoveLeftoverListFiles(const std::string& persistentDir) {
    static constexpr std::string_view Lists[] = {"verID.txt", "verPart.txt", "verDataNew.bytes",
                                                 NUpdateData::UnrecordedList};
    DIR* dir = ::opendir(persistentDir.c_str());
    if (!dir) return;
    // Names are gathered first and deleted after the scan, so the folder does not change while it
    // is read.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        for (std::string_view list : Lists) {
            // ".<list>.tmp-<pid>-<n>", the temporary name of ZFile's writes.
            const std::string stem = "." + std::string(list) + ".tmp-";
            if (!name.starts_with(stem)) continue;
            // For ".verID.txt.tmp-4321-7" the rest is "4321-7": the dash is at 4 and the process
            // number is 4321.
            const std::string_view rest = name.substr(stem.size());
            const size_t dash = rest.find('-');
            if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) continue;
            auto digits = [](std::string_view s) {
                return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
            };
            // At most nine digits, so that the number fits a 32-bit pid_t and stol cannot
            // overflow.
            if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)) || dash > 9) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
            // Signal 0 sends nothing and only tests for the process; EPERM means that it exists
            // under another user.
            if (pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM) continue;  // its writer may still be at it
            leftovers.emplace_back(name);
        }
    }
    ::closedir(dir);
    for (const auto& name : leftovers) {
        const std::string path = persistentDir + name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            Engine::Log::Warning("NUpdate: cannot remove the leftover '" + path + "': " + std::strerror(errno));
    }
}

void JoinOrDetach(std::thread& t) {
    if (!t.joinable()) return;
    // A thread that joins itself would get an exception from std::thread, so it is let go instead.
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
}

void LogDownloadFailed(const std::string& url, const std::string& message) {
    Engine::Log::Error("下载失败：" + url + " \r\n" + message);
}

// ---- BlockingDownload ----

std::optional<std::string> BlockingDownload::DownloadChecked(const std::string& url, const std::string& path,
                                                             const NUpdateDataItem& row, const Progress& onProgress,
                                                             const std::function<void()>& onEnd) {
    // The result has three forms, as in Download: no value when stopped, an empty string for
    // success, otherwise the reason of the failure.
    try {
        ZDirectory::CreateDir(path, true);
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) return "cannot delete the old file '" + path + "': " + error.message();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    auto result = Download(url, path, row.Size, onProgress, onEnd);
    if (!result || !result->empty()) return result;
    // A download counts only when it is the file of its row.
    if (auto why = FileMismatch(path, row.Size, row.Key)) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return why;
    }
    return std::string();
}

// One download at a time, since _done and _result are shared by all calls. A stop stays in force
// until Reset, so a call after it returns at once.
std::optional<std::string> BlockingDownload::Download(const std::string& url, const std::string& path,
                                                      std::int64_t maxBytes, const Progress& onProgress,
                                                      const std::function<void()>& onEnd) {
    {
        std::lock_guard lock(_mutex);
        if (_stopped) return std::nullopt;
        _done = false;
    }
    auto web = std::make_unique<NWebClient>();
    web->SetMaxBytes(maxBytes);
    web->OnProgress = onProgress;
    web->OnCompleted = [this, onEnd](const Engine::HttpResult& result) {
        // Called without the lock and before _done is set, so it has finished by the time the
        // waiting caller sees the completion.
        if (onEnd) onEnd();
        std::lock_guard lock(_mutex);
        _result = result;
        _done = true;
        _wake.notify_all();
    };
    try {
        web->DownloadFileAsync(url, path);
    } catch (const std::exception& e) {
        return std::string(e.what());  // a URL that is not http(s): a failed attempt like any other
    }
    Engine::HttpResult result;
    bool stopped = false;
    {
        std::unique_lock lock(_mutex);
        // The condition is tested before sleeping, so a completion that came before this wait is
        // not lost.
        _wake.wait(lock, [this] { return _done || _stopped; });
        // A download that completed keeps its result even if a stop came at the same moment.
        stopped = !_done;
        result = _result;
    }
    // Done outside the lock: the completion handler takes _mutex, and waiting for the client with
    // it held could block both.
    web.reset();  // releases the client; cancels the download when stopped, and waits for its file
    if (stopped) return std::nullopt;
    return result.ok ? std::string() : (result.error.empty() ? std::string("download failed") : result.error);
}

// True when stopped, at once if the stop came earlier; false when the full time has passed.
bool BlockingDownload::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(_mutex);
    return _wake.wait_for(lock, time, [this] { return _stopped; });
}

void BlockingDownload::Stop() {
    std::lock_guard lock(_mutex);
    _stopped = true;
    _wake.notify_all();
}

bool BlockingDownload::Stopped() const {
    std::lock_guard lock(_mutex);
    return _stopped;
}

// For use between runs only: during one it would wipe out a stop that the worker has not seen yet.
void BlockingDownload::Reset() {
    std::lock_guard lock(_mutex);
    _stopped = false;
    _done = false;
}

}  // namespace QX::detail
