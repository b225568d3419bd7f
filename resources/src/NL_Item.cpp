#include "resources/NL_Item.h"

#include "engine/services/Log.h"
#include "resources/NRes_LoadM.h"
#include "resources/NResBase.h"

namespace QX {

namespace {

// Keeps the loader alive for as long as its routine runs.
Engine::Routine Keep(std::shared_ptr<NL_Item>, Engine::Routine routine) { co_await std::move(routine); }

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
    Engine::Routine routine;
    switch (e->_pathType) {
        case NResPathType::Resources: routine = Load_Resources(); break;
        case NResPathType::StreamingAssets:
        case NResPathType::PersistentDataPath:
        case NResPathType::Http: routine = Load_Com(); break;
        case NResPathType::PC: routine = Load_PC(); break;
        default: Engine::Log::Error(e->_path); return;
    }
    NRes_LoadM::I->StartRoutine(Keep(shared_from_this(), std::move(routine)));
}

void NL_Item::LoadError(const NL_Info& d, const std::string& msg) {
    Engine::Log::Error("文件加载错误：" + d._path + "  " + d._fullPath_sys + "   \r\n" + msg);
}

void NL_Item::EndLoad() {
    auto info = _d;
    if (Cacheable(info->_type)) NResBase::AddRes(info->_path, info->_dataU);
    Recycle();
    if (info->_onLoadItemEnd) info->_onLoadItemEnd(info.get());
}

void NL_Item::Recycle() { NRes_Load::RecycleItem(shared_from_this()); }

}  // namespace QX
