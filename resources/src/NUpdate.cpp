#include "resources/NUpdate.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "UpdateFiles.h"
#include "engine/services/Log.h"
#include "resources/NApp0.h"
#include "resources/NResBase.h"
#include "resources/NThread.h"
#include "resources/NUpdateInPlay.h"
#include "resources/NUpdateInPlayBefore.h"
#include "zutil/NDir.h"
#include "zutil/ZFile.h"
#include "zutil/ZList.h"
#include "zutil/ZTextFile.h"

namespace fs = std::filesystem;

namespace QX {

namespace {

// "true" or "false" in any letter case, blanks around it allowed.
bool ReadBool(std::string_view s, bool& out) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    auto is = [&](std::string_view word) {
        if (s.size() != word.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
            if ((s[i] | 0x20) != word[i]) return false;
        return true;
    };
    if (is("true")) return out = true, true;
    if (is("false")) return out = false, true;
    return false;
}

// The cells of a row cut at c, empty ones included.
std::vector<std::string_view> Cells(std::string_view row, char c) {
    std::vector<std::string_view> cells;
    for (;;) {
        size_t at = row.find(c);
        cells.push_back(row.substr(0, at));
        if (at == std::string_view::npos) return cells;
        row.remove_prefix(at + 1);
    }
}

Dict<std::string, bool>& RequireParts(std::optional<Dict<std::string, bool>>& table) {
    if (!table) throw std::logic_error("NUpdate: the part table has not been read; CheckUpdatePart comes first");
    return *table;
}

// Saves the table, under its lock.
void SaveParts(const Dict<std::string, bool>& table) {
    std::vector<std::string> rows;
    rows.reserve(table.Count());
    for (const auto& [name, done] : table._data) rows.push_back(name + ":" + (done ? "True" : "False"));
    ZTextFile::Write(NDir::Sys_persistentDataPath + "verPart.txt", ZList::ListToString(rows, "\r\n"));
}

// Posts a call of the callback in slot to the main thread when it is set now; the call uses the
// callback as it is set then, with the values given now.
template <class... Params, class... Values>
void Post(detail::Guarded<std::function<void(Params...)>>& slot, Values&&... values) {
    if (!slot) return;
    VR::NThread::RunOnMainThread([&slot, ... values = std::decay_t<Values>(std::forward<Values>(values))] {
        if (auto call = slot.Get()) call(values...);
    });
}

}  // namespace

// ---- NUpdate ----

void NUpdate::Init(const std::string&) {
    NDir::Init();  // the folders, on the main thread: the update's threads only read them
    detail::RemoveLeftoverListFiles(NDir::Sys_persistentDataPath);
    _data = std::make_shared<NUpdateData>();
    IsInited = true;
}

void NUpdate::Dispose() {
    SetCallbacks(nullptr, nullptr, nullptr);
    if (auto normal = _updateNormal.Exchange(nullptr)) normal->Dispose();
    if (auto before = _updateInPlayBefore.Exchange(nullptr)) before->Dispose();
    NUpdateInPlay::Dispose();
    IsInited = false;
}

void NUpdate::SetCallbacks(std::function<void(const std::string&, const std::string&)> onMsg,
                           std::function<void(const std::string&)> onTip, std::function<void()> onEnd) {
    _onMsg = std::move(onMsg);
    _onTip = std::move(onTip);
    _onEnd = std::move(onEnd);
}

std::string NUpdate::GetDownloadDir() { return NDir::Sys_persistentDataPath + "download0/"; }

void NUpdate::DeleteDir(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) return;
    fs::remove_all(path, error);
    if (error) throw IOError("cannot delete the folder '" + path + "': " + error.message());
}

bool NUpdate::FileIsChanged(const std::string& path, const NUpdateDataItem& d) {
    return detail::FileMismatch(path, d.Size, d.Key).has_value();
}

void NUpdate::OnEnd() { Post(_onEnd); }
void NUpdate::OnMsg(const std::string& e, const std::string& arg) { Post(_onMsg, e, arg); }
void NUpdate::OnTip(const std::string& e) { Post(_onTip, e); }

void NUpdate::OnInstallFailed(const std::string& message) {
    Engine::Log::Error("NUpdate: the install step failed: " + message);
    OnMsg("sys@err", message);
}

void NUpdate::Init_UpdateNormal(std::vector<std::string> parts) {
    if (auto earlier = _updateNormal.Exchange(nullptr)) earlier->Dispose();
    auto normal = std::make_shared<NUpdateNormal>();
    normal->UpdateParts = std::move(parts);
    normal->Init();
    _updateNormal = std::move(normal);
}

void NUpdate::Start_UpdateNormal(std::function<void(const std::string&, const std::string&)> onMsg,
                                 std::function<void(const std::string&)> onTip, std::function<void()> onEnd) {
    SetCallbacks(std::move(onMsg), std::move(onTip), std::move(onEnd));
    auto normal = _updateNormal.Get();
    if (!normal) throw std::logic_error("NUpdate.Start_UpdateNormal: Init_UpdateNormal comes first");
    normal->Start();
}

void NUpdate::CheckUpdatePart(std::function<void()> endFn) {
    NDir::Init();
    VerParts = Dict<std::string, bool>{};
    NResBase::Load_Text("verPart.txt", [endFn = std::move(endFn)](std::optional<std::string> text) {
        if (text && !text->empty()) {
            VerParts.With([&](std::optional<Dict<std::string, bool>>& table) {
                if (!table) table.emplace();  // Disposed and reset meanwhile
                for (const auto& row : ZList::StringToList(*text, "\r\n")) {
                    auto cells = Cells(row, ':');
                    bool state = false;
                    if (cells.size() < 2 || !ReadBool(cells[1], state) || table->ContainsKey(std::string(cells[0]))) {
                        Engine::Log::Error("更新信息解析错误:" + row);
                        continue;
                    }
                    table->Add(std::string(cells[0]), state);
                }
            });
        }
        if (endFn) endFn();
    });
}

bool NUpdate::IsUpdateEnd(const std::vector<std::string>& parts) {
    return VerParts.With([&](std::optional<Dict<std::string, bool>>& parts_) {
        const auto& table = RequireParts(parts_);
        if (parts.empty()) {
            for (const auto& [name, done] : table._data)
                if (!done) return false;
            return true;
        }
        for (const auto& name : parts) {
            auto it = table._data.find(name);
            if (it != table._data.end() && !it->second) return false;
        }
        return true;
    });
}

void NUpdate::UpdatePartEnd(const std::vector<std::string>& parts) {
    VerParts.With([&](std::optional<Dict<std::string, bool>>& parts_) {
        auto& table = RequireParts(parts_);
        for (const auto& name : parts) table.Add(name, true);
        SaveParts(table);
    });
}

std::vector<std::string> NUpdate::PartNames(std::string_view infoUpdate) {
    // A list saved with a byte-order mark: the mark is no part of the first name.
    if (infoUpdate.starts_with("\xEF\xBB\xBF")) infoUpdate.remove_prefix(3);
    std::vector<std::string> names;
    for (const auto& row : ZList::StringToList(std::string(infoUpdate), "\r\n"))
        names.push_back(row.substr(0, row.find(':')));
    return names;
}

void NUpdate::SetAndSaveUpdatePartInfo(const std::string& infoUpdate) {
    NDir::Init();
    const auto names = PartNames(infoUpdate);
    VerParts.With([&](std::optional<Dict<std::string, bool>>& parts_) {
        auto& table = RequireParts(parts_);
        for (const auto& name : names) table.Add(name, false);
        SaveParts(table);
    });
}

// ---- NUpdateNormal ----

NUpdateNormal::~NUpdateNormal() { Dispose(); }

void NUpdateNormal::Init() {
    _sizeT = 0;
    _nT = 0;
    auto lists = NUpdate::_data.Get();
    if (!lists) return;
    for (const auto& item : lists->_data) _sizeT = detail::Add32(_sizeT, item.Size);
    _nT = static_cast<std::int32_t>(lists->_data.size());
    if (_nT == 0 && lists->_dataLocalNew) {  // the fetch list worked out, and empty
        // Everything is installed and recorded: a download folder still there is what an install
        // step cut short after its last write left, and nothing would ever delete it.
        NDir::Init();
        NUpdate::DeleteDir(NUpdate::GetDownloadDir());
    }
}

bool NUpdateNormal::NeedLoad() const {
    if (NResBase::IsEditor && !NApp0::IsEditorUpdate) return false;
    return _nT > 0;
}

void NUpdateNormal::Start() {
    _lists = NUpdate::_data.Get();
    if (!_lists) throw std::logic_error("NUpdateNormal.Start: NUpdate.Init comes first");
    NDir::Init();
    auto web = std::make_shared<NWeb1>();
    web->F_End = [this](NWeb1* e) { Fn_End(e); };
    const std::string downloadDir = NUpdate::GetDownloadDir();
    const std::string& persistent = NDir::Sys_persistentDataPath;
    _inPlace.assign(_lists->_data.size(), false);
    _toFetch.clear();
    _sizeT = 0;
    // Without a download folder no earlier run left anything to find: no file is looked at.
    std::error_code ignored;
    const bool earlierRun = fs::is_directory(downloadDir, ignored);
    for (size_t i = 0; i < _lists->_data.size(); ++i) {
        const NUpdateDataItem& item = _lists->_data[i];
        const std::string temp = downloadDir + item.Path;
        // A copy put in place but not recorded may already be the row's file: only recorded then.
        if (earlierRun || _lists->_unrecorded.contains(item.Path)) {
            if (!NUpdate::FileIsChanged(temp, item)) continue;  // complete in the download folder
            // Moved into place by an install step that did not get to write the installed list.
            if (!NUpdate::FileIsChanged(persistent + item.Path, item)) {
                _inPlace[i] = true;
                continue;
            }
        }
        _toFetch.push_back(static_cast<std::uint32_t>(i));
        _sizeT = detail::Add32(_sizeT, item.Size);
    }
    _nT = static_cast<std::int32_t>(_toFetch.size());
    // The queue is kept a few files ahead of the download rather than holding every file's URL
    // and path at once: a list of a hundred thousand rows would otherwise hold them all twice.
    _fed = 0;
    web->F_EndOne = [this](NWeb1* e) { Feed(*e, 1); };
    Feed(*web, QueueAhead);
    _web = web;
    web->Start(true);
}

void NUpdateNormal::Feed(NWeb1& web, size_t count) {
    // Called before Start, then from the queue's handler after each file: one at a time.
    const std::string downloadDir = NUpdate::GetDownloadDir();
    for (; count > 0 && _fed < _toFetch.size(); --count) {
        const NUpdateDataItem& item = _lists->_data[_toFetch[_fed++]];
        web.Add(_lists->_verUrl + item.EscapedURL(), downloadDir + item.Path, item.Size, item.Key);
    }
}

detail::Progress NUpdateNormal::Progress() const {
    if (!_web) return {0, _sizeT, 0, _nT};
    auto p = _web->Progress();
    return {p.bytes, _sizeT, p.files, _nT};
}

void NUpdateNormal::Dispose() {
    _stopped = true;
    if (_web) _web->Dispose();  // waits for an install step under way to stop
}

void NUpdateNormal::Fn_End(NWeb1*) { UpdateEnd(); }

void NUpdateNormal::UpdateEnd() {
    try {
        NUpdate::OnMsg("sys@8", "");
        // Only this update's rows: each download was checked against its row (or found complete)
        // when it was queued. Whatever else lies in the download folder goes with the folder.
        const std::string downloadDir = NUpdate::GetDownloadDir();
        const std::string persistent = NDir::Sys_persistentDataPath;
        const auto& rows = _lists->_data;
        // Every path is noted before anything moves, so that a step cut short anywhere leaves
        // nothing in place that the lists would trust.
        detail::AddUnrecorded(rows);
        std::vector<bool> moved = _inPlace;
        detail::MoveNewFolders(rows, moved, downloadDir, persistent);
        const std::string count = std::to_string(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (_stopped) return;  // disposed: a new run finishes the step
            if (!moved[i]) detail::MoveIntoPlace(downloadDir + rows[i].Path, persistent + rows[i].Path);
            if (i % 8 == 0) NUpdate::OnMsg("sys@8", std::to_string(i) + "/" + count);
        }
        NUpdate::OnMsg("sys@8", "");
        if (_stopped) return;
        // The installed list last (see the header): until it is written, a new run redoes this step.
        ZTextFile::Write(persistent + "verID.txt", _lists->_updateVer._ver);
        NUpdate::UpdatePartEnd(UpdateParts);
        ZFile::CreateFile(_lists->GetNewVerData(), persistent + "verDataNew.bytes");
        detail::RemoveUnrecorded(rows);
        NUpdate::DeleteDir(downloadDir);
        NUpdate::OnEnd();
    } catch (const std::exception& e) {
        NUpdate::OnInstallFailed(e.what());
    }
}

}  // namespace QX
