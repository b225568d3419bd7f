// Behaviour lifecycle and routines.

#include "engine/core/Behaviour.h"

#include "core/Core.h"
#include "engine/core/StructureVersion.h"
#include "engine/services/Log.h"

namespace Engine {

using detail::CallScope;
using detail::Core;
using detail::RoutineState;
using detail::S;
using detail::StructureChanged;
using detail::WaitKind;

namespace detail {

void Core::LogFailure(const char* what, const Object* context) {
    Log::Error(std::string(what) + ": " + Log::ExceptionText(std::current_exception()), context);
}

namespace {

template <class F>
inline void Guarded(const char* what, const Object* context, F&& f) {
    try {
        f();
    } catch (...) {
        Core::LogFailure(what, context);
    }
}

void AddTo(std::vector<Behaviour*>& list, int32_t& slot, Behaviour* b) {
    if (slot >= 0) return;
    slot = static_cast<int32_t>(list.size());
    list.push_back(b);
}

void RemoveFrom(std::vector<Behaviour*>& list, size_t& holes, int32_t& slot) {
    if (slot < 0) return;
    list[static_cast<size_t>(slot)] = nullptr;
    slot = -1;
    ++holes;
}

}  // namespace

void Core::Enlist(Behaviour* b) {
    auto& s = S();
    if (!b->_started) {
        if (b->_traits & (Behaviour::HasStart | Behaviour::HasUpdate | Behaviour::HasLateUpdate))
            AddTo(s.startQueue, b->_startSlot, b);
        else
            b->_started = true;  // nothing to start or to update
        return;
    }
    if (b->_traits & Behaviour::HasUpdate) AddTo(s.updateList, b->_updateSlot, b);
    if (b->_traits & Behaviour::HasLateUpdate) AddTo(s.lateList, b->_lateSlot, b);
}

void Core::RemoveFromStartQueue(Behaviour* b) {
    auto& s = S();
    RemoveFrom(s.startQueue, s.startHoles, b->_startSlot);
}

void Core::Delist(Behaviour* b) {
    auto& s = S();
    RemoveFrom(s.startQueue, s.startHoles, b->_startSlot);
    RemoveFrom(s.updateList, s.updateHoles, b->_updateSlot);
    RemoveFrom(s.lateList, s.lateHoles, b->_lateSlot);
}

void Core::Compact(std::vector<Behaviour*>& list, size_t& holes, int32_t Behaviour::*slot) {
    if (holes == 0) return;
    size_t kept = 0;
    for (Behaviour* b : list)
        if (b) {
            b->*slot = static_cast<int32_t>(kept);
            list[kept++] = b;
        }
    list.resize(kept);
    holes = 0;
}

// Brings the behaviour's callbacks in line with its state: Awake on the first activation, then
// OnEnable or OnDisable when "active and enabled" changes. The flags change before the
// callback runs, so a callback that changes the state again is handled by a nested call.
void Core::Refresh(Behaviour* b) {
    if (!Alive(b) || !(b->_traits & Behaviour::Runs)) return;
    GameObject* go = b->_gameObject;
    if (!b->_awoken) {
        if (!go->_activeInHierarchy) return;
        b->_awoken = true;
        Guarded("Awake", b, [b] { b->Awake(); });
        if (!Alive(b)) return;
    }
    const bool want = b->_enabled && go->_activeInHierarchy;
    if (want == b->_activeAndEnabled) return;
    if (want) {
        b->_activeAndEnabled = true;
        StructureChanged();
        Enlist(b);
        Guarded("OnEnable", b, [b] { b->OnEnable(); });
    } else {
        Disable(b);
    }
}

void Core::Disable(Behaviour* b) {
    b->_activeAndEnabled = false;
    StructureChanged();
    Delist(b);
    Guarded("OnDisable", b, [b] { b->OnDisable(); });
}

// Once per behaviour, also when a callback of the destruction destroys the behaviour's object or
// a parent, whose destruction then walks the same behaviour again.
void Core::CallOnDestroy(Behaviour* b) {
    if (b->_destroyCalled) return;
    b->_destroyCalled = true;
    if (b->_awoken && (b->_traits & Behaviour::Runs)) Guarded("OnDestroy", b, [b] { b->OnDestroy(); });
    Guarded("OnRelease", b, [b] { b->OnRelease(); });
}

// Start of the behaviours queued before this phase began; those queued by these Starts wait
// for the next frame. A behaviour started here updates in this same frame.
void Core::RunStarts() {
    auto& s = S();
    const size_t count = s.startQueue.size();
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = s.startQueue[i];
        if (!b) continue;
        s.startQueue[i] = nullptr;
        b->_startSlot = -1;
        ++s.startHoles;
        b->_started = true;
        if (b->_traits & Behaviour::HasStart) Guarded("Start", b, [b] { b->Start(); });
        if (Alive(b) && b->_activeAndEnabled) Enlist(b);
    }
    Compact(s.startQueue, s.startHoles, &Behaviour::_startSlot);
}

// The behaviours enlisted before the phase began; removals leave holes, closed up before the
// next pass. The behaviour a few places ahead is fetched from memory while this one runs.
void Core::RunUpdates() {
    auto& s = S();
    Compact(s.updateList, s.updateHoles, &Behaviour::_updateSlot);
    const size_t count = s.updateList.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 8 < count && s.updateList[i + 8]) __builtin_prefetch(s.updateList[i + 8]);
        if (Behaviour* b = s.updateList[i]) {
            try {
                b->Update();
            } catch (...) {
                LogFailure("Update", b);
            }
        }
    }
}

void Core::RunLateUpdates() {
    auto& s = S();
    Compact(s.lateList, s.lateHoles, &Behaviour::_lateSlot);
    const size_t count = s.lateList.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 8 < count && s.lateList[i + 8]) __builtin_prefetch(s.lateList[i + 8]);
        if (Behaviour* b = s.lateList[i]) {
            try {
                b->LateUpdate();
            } catch (...) {
                LogFailure("LateUpdate", b);
            }
        }
    }
}

// ---- Routines ----

uint64_t Core::NextSeq() { return ++S().lastSeq; }

bool Core::Due(const WaitKey& key, WaitKind kind) {
    const RoutineState* r = StateAt(key.index);
    return r->inUse && r->waitSeq == key.seq && r->wait == kind;
}

namespace {

RoutineState* Acquire() {
    auto& s = S();
    RoutineState* r;
    if (!s.freeRoutines.empty()) {
        r = Core::StateAt(s.freeRoutines.back());
        s.freeRoutines.pop_back();
    } else {
        if (s.routineCount % EngineState::kRoutineChunk == 0)
            s.routineChunks.push_back(std::make_unique<RoutineState[]>(EngineState::kRoutineChunk));
        r = Core::StateAt(s.routineCount);
        r->index = s.routineCount++;
    }
    r->inUse = true;
    r->running = false;
    r->stopRequested = false;
    r->wait = WaitKind::None;
    r->waitSeq = 0;
    return r;
}

}  // namespace

RoutineHandle Core::Start(Behaviour* b, Routine routine) {
    if (!OnMainThread()) {
        Log::Error("StartRoutine: routines run on the main thread only", b);
        return {};
    }
    if (!routine) return {};
    if (!Alive(b)) {
        Log::Error("StartRoutine: the behaviour is destroyed or being destroyed", b);
        return {};
    }
    if (!b->_gameObject || !b->_gameObject->_activeInHierarchy) {
        Log::Error("StartRoutine: the object \"" + b->name() + "\" is inactive", b);
        return {};
    }
    CallScope scope;
    RoutineState* r = Acquire();
    r->owner = b;
    r->prev = nullptr;
    r->next = b->_routines;
    if (r->next) r->next->prev = r;
    b->_routines = r;
    r->root = routine.Release();
    r->root.promise().state = r;
    r->resumePoint = r->root;
    RoutineHandle handle(r, r->generation);
    Resume(r);
    return handle;
}

void Core::AfterLastStep(RoutineState* r) {
    if (r->stopRequested) {
        End(r);
    } else {
        std::exception_ptr failure = r->root.promise().failure;
        Behaviour* owner = r->owner;
        Unlink(r);
        if (failure) Log::Error("Routine: " + Log::ExceptionText(failure), owner);
        End(r);
    }
}

void Core::Unlink(RoutineState* r) {
    Behaviour* owner = r->owner;
    if (!owner) return;
    if (r->prev)
        r->prev->next = r->next;
    else
        owner->_routines = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = r->next = nullptr;
    r->owner = nullptr;
}

// Frees the run's slot and destroys its coroutine frame. The slot is retired first, so code
// run by the frame's destructors sees the routine as ended.
void Core::End(RoutineState* r) {
    auto root = std::exchange(r->root, {});
    r->inUse = false;
    ++r->generation;
    r->stopRequested = false;
    r->wait = WaitKind::None;
    r->waitSeq = 0;
    r->resumePoint = {};
    if (root) root.destroy();
    S().freeRoutines.push_back(r->index);
}

void Core::Stop(RoutineState* r) {
    if (!r->inUse || r->stopRequested) return;
    Unlink(r);
    if (r->wait == WaitKind::Time) S().timeWaits.NoteStale();
    r->wait = WaitKind::None;
    r->waitSeq = 0;
    if (r->running) {
        r->stopRequested = true;  // ends as soon as it reaches its next wait
        return;
    }
    End(r);
}

void Core::StopAll(Behaviour* b) {
    while (b->_routines) Stop(b->_routines);
}

void Core::StopHandle(Behaviour* b, const RoutineHandle& handle) {
    if (!handle.isRunning() || handle._state->owner != b) return;
    CallScope scope;
    Stop(handle._state);
}

void AwaitTime(RoutineState* r, std::coroutine_handle<> h, double seconds) {
    if (!r || r->stopRequested) return;
    auto& s = S();
    r->resumePoint = h;
    r->wait = WaitKind::Time;
    r->waitSeq = Core::NextSeq();
    // Routines mostly repeat one wait: its length is converted once.
    if (seconds != s.lastWaitSeconds) {
        s.lastWaitSeconds = seconds;
        s.lastWaitTicks = SecondsToTicks(seconds);
    }
    s.timeWaits.Stage(s.time, s.lastWaitTicks, r->waitSeq, r);
}

void AwaitNextFrame(RoutineState* r, std::coroutine_handle<> h) {
    if (!r || r->stopRequested) return;
    r->resumePoint = h;
    r->wait = WaitKind::NextFrame;
    r->waitSeq = Core::NextSeq();
    S().nextFrame.push_back({r->index, r->waitSeq});
}

void AwaitEndOfFrame(RoutineState* r, std::coroutine_handle<> h) {
    if (!r || r->stopRequested) return;
    r->resumePoint = h;
    r->wait = WaitKind::EndOfFrame;
    r->waitSeq = Core::NextSeq();
    S().endOfFrame.push_back({r->index, r->waitSeq});
}

bool StopRequested(const RoutineState* r) { return !r || r->stopRequested; }

}  // namespace detail

bool RoutineHandle::isRunning() const noexcept {
    return _state && _state->inUse && _state->generation == _generation && !_state->stopRequested;
}

Behaviour::Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
    if (!detail::OnMainThread()) {
        Log::Error("SetEnabled: behaviours are changed on the main thread only", this);
        return;
    }
    if (_enabled == value) return;
    _enabled = value;
    StructureChanged();
    CallScope scope;
    Core::Refresh(this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine) { return Core::Start(this, std::move(routine)); }

void Behaviour::StopRoutine(const RoutineHandle& handle) { Core::StopHandle(this, handle); }

void Behaviour::StopAllRoutines() {
    CallScope scope;
    Core::StopAll(this);
}

void Behaviour::DestroyNow() {
    Core::StopAll(this);
    Core::RemoveFromStartQueue(this);
    if (_activeAndEnabled) Core::Disable(this);
    Core::CallOnDestroy(this);
    if (IsDestroyed()) return;  // a callback destroyed the object, and this behaviour with it
    Component::DestroyNow();
}

}  // namespace Engine
