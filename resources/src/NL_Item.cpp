#include "resources/NL_Item.h"

#include "engine/services/Log.h"
#include "resources/NResBase.h"
#include "resources/NRes_LoadM.h"

namespace QX {

namespace {

bool Cacheable(NResType type) {
    switch (type) {
        case NResType::AB:
        case NResType::SceneObject:
        case NResType::AudioClip:
        case NResType::AnimationClip:
        case NResType::Texture:
        case NResType::Material:
        case NResType::BehaviorTree: return true;
        default: return false;
    }
}

}  // namespace

void NL_Item::StartLoad(const std::shared_ptr<NL_Info>& e) {
    _d = e;
    const std::uint64_t load = ++_load;
    Engine::Routine routine;
    switch (e->_pathType) {
        case NResPathType::Resources: routine = Load_Resources(); break;
        case NResPathType::StreamingAssets:
        case NResPathType::PersistentDataPath:
        case NResPathType::Http: routine = Load_Com(); break;
        case NResPathType::PC: routine = Load_PC(); break;
        default:
            // Resolution never leaves such a location; a record filled by hand can. Logged with
            // its path alone, and ended, so that its slot is freed.
            Engine::Log::Error(e->_path);
            EndLoad();
            return;
    }
    // The routine holds the loader for as long as it runs.
    Engine::RoutineHandle handle;
    if (NRes_LoadM::I) handle = NRes_LoadM::I->StartRoutine(Serve(shared_from_this(), std::move(routine), load));
    // Not running: it has ended, or it could not start at all (the manager is inactive).
    if (!handle.isRunning()) EndIfOpen(load, "the load could not be started on the manager");
}

Engine::Routine NL_Item::Serve(std::shared_ptr<NL_Item> self, Engine::Routine routine, std::uint64_t load) {
    std::string why = "the load ended without a result";
    try {
        co_await std::move(routine);
    } catch (...) {
        why = Engine::Log::ExceptionText(std::current_exception());
    }
    self->EndIfOpen(load, why);
}

void NL_Item::EndIfOpen(std::uint64_t load, const std::string& why) {
    if (!_d || _load != load) return;  // ended already (and maybe serving another load by now)
    EndLoad_OnError(why);
}

void NL_Item::LoadError(const NL_Info& d, const std::string& msg) {
    Engine::Log::Error("文件加载错误：" + d._path + "  " + d._fullPath_sys + "   \r\n" + msg);
}

void NL_Item::EndLoad() {
    if (!_d) return;  // the load has ended already
    auto info = _d;
    if (Cacheable(info->_type)) NResBase::AddRes(info->_path, info->_dataU);
    Recycle();
    if (info->_onLoadItemEnd) info->_onLoadItemEnd(info.get());
}

void NL_Item::Recycle() { NRes_Load::RecycleItem(shared_from_this()); }

}  // namespace QX
