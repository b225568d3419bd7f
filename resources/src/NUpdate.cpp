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
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0'; };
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

Dict<std::string, bool>& RequireParts() {
    if (!NUpdate::VerParts)
        throw std::logic_error("NUpdate: the part table has not been read; CheckUpdatePart comes first");
    return *NUpdate::VerParts;
}

}  // namespace

// ---- NUpdate ----

void NUpdate::Init(const std::string&) {
    NDir::Init();  // the folders, on the main thread: the update's threads only read them
    _data = std::make_shared<NUpdateData>();
    IsInited = true;
}

void NUpdate::Dispose() {
    {
        std::lock_guard lock(_callbackLock);
        _onEnd = nullptr;
        _onTip = nullptr;
        _onMsg = nullptr;
    }
    if (auto normal = std::exchange(_updateNormal, nullptr)) normal->Dispose();
    if (auto before = std::exchange(_updateInPlayBefore, nullptr)) before->Dispose();
    NUpdateInPlay::Dispose();
    IsInited = false;
}

std::string NUpdate::GetDownloadDir() { return NDir::Sys_persistentDataPath + "download0/"; }

void NUpdate::DeleteDir(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) return;
    fs::remove_all(path, error);
    if (error) throw IOError("cannot delete the folder '" + path + "': " + error.message());
}

bool NUpdate::FileIsChanged(const std::string& path, const NUpdateDataItem& d) {
    return FileMismatch(path, d.Size, d.Key).has_value();
}

void NUpdate::OnEnd() {
    {
        std::lock_guard lock(_callbackLock);
        if (!_onEnd) return;
    }
    VR::NThread::RunOnMainThread([] {
        std::function<void()> call;
        {
            std::lock_guard lock(_callbackLock);
            call = _onEnd;
        }
        if (call) call();
    });
}

void NUpdate::OnMsg(const std::string& e, const std::string& arg) {
    {
        std::lock_guard lock(_callbackLock);
        if (!_onMsg) return;
    }
    VR::NThread::RunOnMainThread([e, arg] {
        std::function<void(const std::string&, const std::string&)> call;
        {
            std::lock_guard lock(_callbackLock);
            call = _onMsg;
        }
        if (call) call(e, arg);
    });
}

void NUpdate::OnTip(const std::string& e) {
    {
        std::lock_guard lock(_callbackLock);
        if (!_onTip) return;
    }
    VR::NThread::RunOnMainThread([e] {
        std::function<void(const std::string&)> call;
        {
            std::lock_guard lock(_callbackLock);
            call = _onTip;
        }
        if (call) call(e);
    });
}

void NUpdate::OnInstallFailed(const std::string& message) {
    Engine::Log::Error("NUpdate: the install step failed: " + message);
    OnMsg("sys@err", message);
}

void NUpdate::Init_UpdateNormal(std::vector<std::string> parts) {
    if (auto earlier = std::exchange(_updateNormal, nullptr)) earlier->Dispose();
    auto normal = std::make_shared<NUpdateNormal>();
    normal->UpdateParts = std::move(parts);
    normal->Init();
    _updateNormal = std::move(normal);
}

void NUpdate::Start_UpdateNormal(std::function<void(const std::string&, const std::string&)> onMsg,
                                 std::function<void(const std::string&)> onTip, std::function<void()> onEnd) {
    {
        std::lock_guard lock(_callbackLock);
        _onMsg = std::move(onMsg);
        _onTip = std::move(onTip);
        _onEnd = std::move(onEnd);
    }
    if (!_updateNormal) throw std::logic_error("NUpdate.Start_UpdateNormal: Init_UpdateNormal comes first");
    _updateNormal->Start();
}

void NUpdate::CheckUpdatePart(std::function<void()> endFn) {
    NDir::Init();
    {
        std::lock_guard lock(_partLock);
        VerParts.emplace();
    }
    NResBase::Load_Text("verPart.txt", [endFn = std::move(endFn)](std::optional<std::string> text) {
        if (text && !text->empty()) {
            for (const auto& row : ZList::StringToList(*text, "\r\n")) {
                auto cells = Cells(row, ':');
                bool state = false;
                std::lock_guard lock(_partLock);
                if (cells.size() < 2 || !ReadBool(cells[1], state) || VerParts->ContainsKey(std::string(cells[0]))) {
                    Engine::Log::Error("更新信息解析错误:" + row);
                    continue;
                }
                VerParts->Add(std::string(cells[0]), state);
            }
        }
        if (endFn) endFn();
    });
}

bool NUpdate::IsUpdateEnd(const std::vector<std::string>& parts) {
    std::lock_guard lock(_partLock);
    const auto& table = RequireParts();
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
}

void NUpdate::UpdatePartEnd(const std::vector<std::string>& parts) {
    std::lock_guard lock(_partLock);
    auto& table = RequireParts();
    for (const auto& name : parts) table.Add(name, true);
    SavePartsLocked();
}

void NUpdate::SetAndSaveUpdatePartInfo(const std::string& infoUpdate) {
    NDir::Init();
    std::lock_guard lock(_partLock);
    auto& table = RequireParts();
    for (const auto& row : ZList::StringToList(infoUpdate, "\r\n")) table.Add(row.substr(0, row.find(':')), false);
    SavePartsLocked();
}

void NUpdate::SavePartsLocked() {
    std::vector<std::string> rows;
    rows.reserve(VerParts->Count());
    for (const auto& [name, done] : VerParts->_data) rows.push_back(name + ":" + (done ? "True" : "False"));
    ZTextFile::Write(NDir::Sys_persistentDataPath + "verPart.txt", ZList::ListToString(rows, "\r\n"));
}

// ---- NUpdateNormal ----

NUpdateNormal::~NUpdateNormal() { Dispose(); }

void NUpdateNormal::Init() {
    _sizeT = 0;
    _nT = 0;
    if (!NUpdate::_data) return;
    for (const auto& item : NUpdate::_data->_data) _sizeT = Add32(_sizeT, item.Size);
    _nT = static_cast<std::int32_t>(NUpdate::_data->_data.size());
}

bool NUpdateNormal::NeedLoad() const {
    if (NResBase::IsEditor && !NApp0::IsEditorUpdate) return false;
    return _nT > 0;
}

void NUpdateNormal::Start() {
    if (!NUpdate::_data) throw std::logic_error("NUpdateNormal.Start: NUpdate.Init comes first");
    NDir::Init();
    _lists = NUpdate::_data;
    auto web = std::make_shared<NWeb1>();
    web->F_End = [this](NWeb1* e) { Fn_End(e); };
    const std::string downloadDir = NUpdate::GetDownloadDir();
    for (const auto& item : _lists->_data) {
        const std::string temp = downloadDir + item.Path;
        if (NUpdate::FileIsChanged(temp, item)) web->Add(_lists->_verUrl + item.URL(), temp, item.Size, item.Key);
    }
    _sizeT = web->_sizeT;
    _nT = web->_nT;
    _web = web;
    web->Start(true);
}

void NUpdateNormal::Dispose() {
    _stopped = true;
    if (_web) _web->Dispose();  // waits for an install step under way to stop
}

void NUpdateNormal::Fn_End(NWeb1*) { UpdateEnd(); }

void NUpdateNormal::UpdateEnd() {
    try {
        NUpdate::OnMsg("sys@8", "");
        const std::string downloadDir = NUpdate::GetDownloadDir();
        const std::string persistent = NDir::Sys_persistentDataPath;
        const auto files = ZFile::GetAllFiles(downloadDir);
        const std::string count = std::to_string(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            if (_stopped) return;  // disposed: the download folder stays for a new run
            InstallFile(files[i], downloadDir, persistent);
            if (i % 8 == 0) NUpdate::OnMsg("sys@8", std::to_string(i) + "/" + count);
        }
        NUpdate::OnMsg("sys@8", "");
        if (_stopped) return;
        ZFile::CreateFile(_lists->GetNewVerData(), persistent + "verDataNew.bytes");
        NUpdate::UpdatePartEnd(UpdateParts);
        ZTextFile::Write(persistent + "verID.txt", _lists->_updateVer._ver);
        NUpdate::DeleteDir(downloadDir);
        NUpdate::OnEnd();
    } catch (const std::exception& e) {
        NUpdate::OnInstallFailed(e.what());
    }
}

}  // namespace QX
