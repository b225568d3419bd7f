#include "resources/NRes_LoadM.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/services/Log.h"
#include "resources/NL_Items.h"
#include "resources/NResBase.h"
#include "resources/NUpdateInPlay.h"

namespace QX {

namespace {

void LogEndFailure(const NL_Info& d) {
    Engine::Log::Error("文件加载结束，运行错误：" + d._path + "  " + d._fullPath_sys + "   \r\n" +
                       Engine::Log::ExceptionText(std::current_exception()));
}

}  // namespace

// ---- NRes_LoadM ----

void NRes_LoadM::Init() {
    if (I) return;
    auto object = Engine::GameObject::Create("__ResLoadM");
    object->transform()->SetPosition({9000, 0, 0});
    object->AddComponent<NRes_LoadM>();  // Awake sets I and keeps the object across scenes
}

void NRes_LoadM::Awake() {
    I = Engine::Ref<NRes_LoadM>(this);
    Engine::DontDestroyOnLoad(gameObject());
    detail::UseBehaviorTreeAsset();
}

namespace {

// The empty-path rule of every way in: the error line and an empty answer, and no record.
bool RejectEmptyPath(const std::string& path, const NRes_LoadM::Callback& onEnd) {
    if (!path.empty()) return false;
    Engine::Log::Error("文件路径不能为空！");
    if (onEnd) onEnd(nullptr);
    return true;
}

// A pooled record filled with what was asked for and the manager's end.
std::shared_ptr<NL_Info> NewRequest(const std::string& path, NResType resType, NResPathType pathType) {
    auto info = NRes_Load::GetInfo();
    info->_path = path;
    info->_type = resType;
    info->_pathType = pathType;
    return info;
}

// Resolves a request as its loader needs it: Bytes are read from the file-system path, so they
// go without the URL form.
bool Resolve(NL_Info& d) { return d.Resolve(d._type != NResType::Bytes); }

void EndOnTheManager(NL_Info* d) {
    if (NRes_LoadM::I) NRes_LoadM::I->LoadItemEnd(d);
}

// Asks for a record's memory ahead of its use. Thousands of queued records, and the file
// system's work between two uses of one, leave it out of the near caches by the time the record
// is taken from the pool or its load starts; the previous load's system calls hide the wait.
void PrefetchRecord(const NL_Info* d) {
    const auto* bytes = reinterpret_cast<const char*>(d);
    for (std::size_t at = 0; at < sizeof(NL_Info); at += 64) __builtin_prefetch(bytes + at);
}

}  // namespace

void NRes_LoadM::Load(const std::string& path, NResType resType, NResPathType pathType, const Callback& onEnd) {
    Init();
    if (RejectEmptyPath(path, onEnd)) return;
    auto info = NewRequest(path, resType, pathType);
    if (const auto* cached = NResBase::Find(path)) {
        info->_dataU = NResBase::GetRes(*cached);
        onEnd(info.get());
        NRes_Load::RecycleInfo(std::move(info));
        return;
    }
    info->_onEnd = onEnd;
    info->_onLoadItemEnd = EndOnTheManager;
    if (Resolve(*info)) {
        I->AddLoadData(std::move(info));
        return;
    }
    onEnd(info.get());  // the persistent data folder alone was asked for, and the file is not there
    NRes_Load::RecycleInfo(std::move(info));
}

std::shared_ptr<NL_Info> NRes_LoadM::Prepare(const std::string& path, NResType resType, NResPathType pathType,
                                             const Callback& onEnd) {
    Init();
    if (RejectEmptyPath(path, onEnd)) return nullptr;
    auto info = NewRequest(path, resType, pathType);
    info->_onEnd = onEnd;
    info->_onLoadItemEnd = EndOnTheManager;
    info->_resolveAtStart = true;
    return info;
}

void NRes_LoadM::ChangeScene() {
    if (I) I->Clear();
}

void NRes_LoadM::AddLoadData(std::shared_ptr<NL_Info> d) {
    // One look-up: the record's mark is set first, and dropped again when the file is loading.
    const std::string_view own = d->MarkAsLoading();
    d->_loadingHash = detail::FlatViewSet::Hash(own);
    auto [mark, fresh] = _data_loading.Insert(own, d->_loadingHash);
    if (!fresh) {
        d->_loadingMark.clear();
        AddWaitData(mark, std::move(d));
        return;
    }
    _data.push_back(std::move(d));
}

void NRes_LoadM::AddWaitData(std::string_view mark, std::shared_ptr<NL_Info> d) {
    _dataWait[mark].push_back(std::move(d));
}

void NRes_LoadM::Start(std::shared_ptr<NL_Info> d) {
    ++_threadNum;
    NRes_Load::StartLoad(std::move(d));
}

void NRes_LoadM::Update() {
    // Held back requests whose download has arrived; not held to the limit, and the first one
    // still downloading keeps the rest waiting.
    while (!_waitLoading.empty() && (!_waitLoading.front() || NUpdateInPlay::IsLoaded(*_waitLoading.front()))) {
        auto d = std::move(_waitLoading.front());
        _waitLoading.pop_front();
        if (!d) continue;  // what Prepare answers for an empty path
        if (d->_resolveAtStart) {
            d->_resolveAtStart = false;
            if (!Resolve(*d)) {  // the persistent data folder alone was asked for, and it lacks the file
                if (d->_onEnd) d->_onEnd(d.get());
                NRes_Load::RecycleInfo(std::move(d));
                continue;
            }
        }
        Start(std::move(d));
    }
    while (!_data.empty() && _threadNum < _threadNum_Max) {
        auto d = std::move(_data.front());
        _data.pop_front();
        if (!_data.empty()) PrefetchRecord(_data.front().get());
        Start(std::move(d));
    }
}

void NRes_LoadM::LoadItemEnd(NL_Info* raw) {
    // Keep the record while its callbacks run; a record not made by the pool is not pooled.
    std::shared_ptr<NL_Info> d = raw->weak_from_this().lock();
    try {
        if (raw->_onEnd) raw->_onEnd(raw);
    } catch (...) {
        LogEndFailure(*raw);
    }
    // Only the record that marked its file frees the mark and has waiters; a held-back request
    // is not marked.
    if (const std::string_view mark = raw->_loadingMark; !mark.empty()) {
        _data_loading.Erase(mark, raw->_loadingHash);
        if (auto it = _dataWait.empty() ? _dataWait.end() : _dataWait.find(mark); it != _dataWait.end()) {
            auto waiters = std::move(it->second);
            _dataWait.erase(it);
            for (auto& w : waiters) {
                try {
                    if (w->_onEnd) w->_onEnd(raw);  // the waiter gets the first request's record
                } catch (...) {
                    LogEndFailure(*raw);
                }
                NRes_Load::RecycleInfo(std::move(w));
            }
        }
    }
    if (d) NRes_Load::RecycleInfo(std::move(d));
    if (_threadNum > 0) --_threadNum;
}

void NRes_LoadM::Clear() {
    // The marks first: their keys view records that stopping the loads may free.
    _dataWait.clear();
    _data_loading.clear();
    StopAllRoutines();
    _data.clear();
    _threadNum = 0;
}

void NRes_LoadM::Dispose() {
    Clear();
    auto object = gameObject();
    I.Reset();
    Engine::DestroyImmediate(object);
}

// ---- NRes_Load ----

std::shared_ptr<NL_Item> NRes_Load::GetItem(NResType type) {
    auto& idle = _data[type];
    if (!idle.empty()) {
        auto item = std::move(idle.front());
        idle.pop_front();
        return item;
    }
    return detail::MakeLoader(type);
}

void NRes_Load::RecycleItem(std::shared_ptr<NL_Item> e) {
    auto& idle = _data[e->_d->_type];
    e->_d.reset();
    idle.push_back(std::move(e));
}

std::shared_ptr<NL_Info> NRes_Load::GetInfo() {
    if (_infos.empty()) return std::make_shared<NL_Info>();
    auto info = std::move(_infos.front());
    _infos.pop_front();
    if (!_infos.empty()) PrefetchRecord(_infos.front().get());
    return info;
}

void NRes_Load::RecycleInfo(std::shared_ptr<NL_Info> e) {
    e->Clear();
    _infos.push_back(std::move(e));
}

void NRes_Load::StartLoad(std::shared_ptr<NL_Info> e) {
    if (auto item = GetItem(e->_type)) {
        item->StartLoad(std::move(e));
        return;
    }
    // A kind without a loader ends at once, so its slot, loading mark and waiters are freed.
    NL_Item::LoadError(*e, "no loader for the kind " + detail::Name(e->_type));
    if (e->_onLoadItemEnd) e->_onLoadItemEnd(e.get());
}

}  // namespace QX
