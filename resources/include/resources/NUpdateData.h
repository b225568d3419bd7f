#pragma once
// The version lists of one content update and what they decide.
//
// Three lists of (part, path, key, size) rows are compared file by file:
//   the shipped list    "verData.bytes", packaged among the streaming assets, never written;
//   the installed list  "verDataNew.bytes", in the persistent data folder: every file an update
//                       has installed there;
//   the remote list     the server's list, fetched by the game and handed to AddDataItem_Up.
// The two files hold the list's text in UTF-8, zlib compressed. (Lists written by earlier
// clients hold "?" for every character beyond ASCII; they read the same, and such a path is
// simply fetched once more and then recorded as it is.)
//
// The game makes the object through NUpdate::Init, sets the URLs and the target version, hands
// over the remote list, and GetUpdateDatas works out what to fetch. Main thread, but for
// GetNewVerData, which the install step calls on the update's own thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "resources/FetchIndex.h"
#include "resources/NUpdateDataItem.h"
#include "resources/VersionList.h"
#include "resources/detail/ClassWide.h"
#include "zutil/Bytes.h"

namespace QX {

// A version text "a.b.c". There is no comparison of versions.
class CsVer {
public:
    CsVer() : CsVer("") {}
    explicit CsVer(const std::string& ver);

    // clang-format off
    std::string _ver;   // the text with white space removed at both ends
    std::string _verB;  // "a.b"; empty unless the text parsed
    std::string _v1, _v2, _v3;  // the three parts, when there are exactly three
    std::int32_t _n1 = 0, _n2 = 0;
    // clang-format on
    std::int32_t _n3 = 2147483647;  // stays at the largest value for an unparsed version

    // The text had three parts and a numeric third part.
    bool IsTrue() const { return _n3 != 2147483647; }
    bool IsVer0() const { return _n3 == 0; }
    // "a.b.0".
    std::string GetVer0() const { return _verB + ".0"; }
    std::string ToString() const { return _ver; }
};

// Not copied: the look-up of the files to fetch reads the object's own remote list.
class NUpdateData : public std::enable_shared_from_this<NUpdateData> {
public:
    using Items = VersionList;  // by Path, in insertion order, each row's text held once

    // clang-format off
    std::string _ver;        // set by the game; not read here
    std::string _verUrl;     // base URL of the content server, ending with "/"
    std::string _verBigUrl;  // a complete new client package: absolute ("http...") or below _verUrl
    std::string _globalUrl;  // set by the game; not read here
    std::vector<NUpdateDataItem> _data;  // the files to fetch, in the remote list's order
    Items _dataUp;                       // the remote list
    FetchIndex _dataDt{_dataUp};         // the same files by path: marks on the remote list
    std::optional<Items> _dataLocal;     // the shipped list; read by GetVerData_Old
    std::optional<Items> _dataLocalNew;  // the installed list; read by GetVerData_Old
    CsVer _updateVer;                    // the target version
    // The paths of UnrecordedList, read with the local lists: files an update began to put into
    // the persistent folder and did not record.
    std::unordered_set<std::string> _unrecorded;
    // clang-format on

    // "verInstalling.txt" in the persistent data folder: every path that an update is about to
    // put into the persistent folder is written here first (UTF-8, one path a row, each row
    // ending with "\r\n"), and taken out once the installed list records it. So a file put in
    // place without being recorded (by the before-play update, which records nothing, or by an
    // install step that failed or was killed half way) is known for what it is: the comparison
    // never trusts the lists for such a path while a persistent copy lies there.
    static constexpr std::string_view UnrecordedList = "verInstalling.txt";

    // Adds the rows of remote-list text s to _dataUp with Ver = ver, only those of the parts
    // named (all rows for an empty list). Calls accumulate; a path read again takes the later
    // row. A row whose Path may not be fetched (see WhyNotFetched) is skipped with an error line
    // naming it: such a file is never fetched or installed. A malformed row fails the whole text
    // (std::invalid_argument; nothing added).
    void AddDataItem_Up(const std::string& s, const std::string& ver, const std::vector<std::string>& parts);

    // The loads of the two operations below hold the object while they run when it is shared
    // (NUpdate::Init makes it so); an object of another owner must outlive them.
    //
    // Reads both local lists, then works out _data and _dataDt, then calls endFn:
    //   UnrecordedList holds the path and a persistent copy lies there: fetched (a copy that
    //                                              is already the remote file is then found in
    //                                              place by the strategy and only recorded);
    //   else the installed list holds the path:    fetched unless its key equals the remote one;
    //   else the shipped list holds an equal key:  skipped;
    //   else:                                      fetched.
    // Sizes are not compared and nothing is ever deleted. The loads go through the load manager,
    // so endFn comes on a later frame.
    void GetUpdateDatas(std::function<void()> endFn);

    // Reads the shipped list (streaming assets) and the installed list (persistent folder only)
    // into new _dataLocal and _dataLocalNew, and UnrecordedList into _unrecorded, then calls
    // endFn. A missing file, bytes that do not
    // inflate, or text with a malformed row (which logs an error) give an empty list.
    void GetVerData_Old(std::function<void()> endFn);

    // Sorts _data by path and returns the bytes of a new "verDataNew.bytes", the installed list
    // with _data merged in: the rows already installed in their order (a path of _data takes
    // its new row there), then the new ones in ascending path order. _dataLocalNew stays as it
    // was read (the merged list is compressed as it is written, so that neither it nor its text
    // is ever held whole).
    // Needs the local lists read (std::logic_error otherwise).
    Bytes GetNewVerData();

    // _verBigUrl when it begins with "http", otherwise _verUrl + _verBigUrl.
    std::string GetNewApkUrl() const;
    // The server's part list of the target version: _verUrl + _updateVer._ver + "/verPart.txt".
    std::string UpdatePartInfoUrl() const { return _verUrl + _updateVer._ver + "/verPart.txt"; }
    std::string GetDownloadUrl(const std::string& p) const { return _verUrl + p; }

    // Whether a list's Path stays inside the folder it is appended to and names what it shows:
    // not empty, not absolute, no drive letter, no ".." segment (with "\" read as "/"), and no
    // NUL or other control character (which would cut the path short or hide in a log line).
    static bool IsInsidePath(const std::string& path);

    // What a remote row's Path may be, in bytes: the longest name between two "/", and the
    // longest path with the download folder before it (the file system's own limits, past which
    // the file could never be written). Settable, for other file systems and for tests.
    static std::atomic<size_t> MaxNameBytes;
    static std::atomic<size_t> MaxPathBytes;

    // Why a remote row's Path is never fetched, or nothing when it is fetched:
    //   it leaves the content folder (not IsInsidePath);
    //   it names one of the update's own files: the download folder "download0" (or anything
    //   below it), or "verID.txt", "verPart.txt", "verDataNew.bytes", UnrecordedList at the root ("\" read as
    //   "/", "." and empty names passed over, letters of any case, for folders that ignore it);
    //   it can never be written: it names a folder (it ends with "/" or ".", or is "."), a name
    //   is longer than MaxNameBytes, or the path is longer than MaxPathBytes.
    static std::optional<std::string> WhyNotFetched(const std::string& path);

    // Text as 7-bit ASCII (what list files held before they held UTF-8): every character outside it becomes "?" (one per UTF-16 unit, so
    // two for a character beyond the basic plane; one for each byte that is not UTF-8).
    static std::string ToAscii(std::string_view text);
    // The bytes of a version-list file ("verData.bytes", "verDataNew.bytes") holding text, as
    // UTF-8: the bytes of the text as they are (an ASCII list is the same either way).
    static Bytes EncodeList(std::string_view text);
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline std::atomic<size_t> NUpdateData::MaxNameBytes = detail::ClassWide<&NUpdateData::MaxNameBytes>(size_t{255});
inline std::atomic<size_t> NUpdateData::MaxPathBytes = detail::ClassWide<&NUpdateData::MaxPathBytes>(size_t{4095});

}  // namespace QX
