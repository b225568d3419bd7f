#pragma once
// The engine's global state and its access to the internals of engine objects. Everything
// here belongs to the main thread, except the finished-operations queue (see its lock).

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/TimeQueue.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Frame.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Engine::detail {

enum class WaitKind : uint8_t { None, Time, NextFrame, EndOfFrame, Async };

// One started routine. Kept in a pool for the process's life, so a RoutineHandle never
// dangles; the generation tells runs of one slot apart. One cache line each, the fields that
// every resumption reads first.
struct alignas(64) RoutineState {
    std::coroutine_handle<> resumePoint;  // the innermost coroutine, where the wait was made
    std::coroutine_handle<Routine::promise_type> root;
    uint64_t waitSeq = 0;  // key of the wait in progress (never reused); a queued entry with another key is stale
    WaitKind wait = WaitKind::None;
    bool inUse = false;
    // clang-format off
    bool running = false;        // its code is on the stack
    bool stopRequested = false;  // stopped while running: ends at its next wait
    uint32_t timeLane = 0;       // the time queue's lane of its last wait length (0: none)
    uint32_t index = 0;          // slot in the pool
    uint32_t generation = 1;     // bumped when the run ends
    Behaviour* owner = nullptr;  // null once stopped
    RoutineState* prev = nullptr;  // the owner's list of routines
    RoutineState* next = nullptr;
    // clang-format on
};
static_assert(sizeof(RoutineState) == 64);

// A wait queued in a list: the routine's slot and the key of its wait.
struct WaitKey {
    uint32_t index;
    uint64_t seq;
};

struct Hook {
    HookId id;  // 0 once removed
    std::shared_ptr<const std::function<void()>> fn;
};

struct EngineState {
    // The main thread: claimed by the first thread that calls a main-thread operation (making
    // an operation elsewhere claims nothing), and by ResetForTests.
    std::atomic<std::thread::id> mainThread{};

    // Objects.
    std::vector<Object*> objects;    // every object the engine owns and has not destroyed
    std::vector<Object*> graveyard;  // destroyed; freed when the outermost call scope ends
    std::vector<Object*> freeing;    // the batch being freed
    int depth = 0;                   // nesting of call scopes
    std::vector<Ref<Object>> pendingDestroy;
    GameObject* constructingOwner = nullptr;

    // Scene.
    GameObject* firstRoot = nullptr;
    GameObject* lastRoot = nullptr;
    std::string sceneName;

    // Behaviours the frame loop visits; null entries are holes left by removals.
    std::vector<Behaviour*> startQueue;
    size_t startHoles = 0;
    std::vector<Behaviour*> updateList;
    size_t updateHoles = 0;
    std::vector<Behaviour*> lateList;
    size_t lateHoles = 0;
    bool inFrame = false;

    // Routines.
    // In chunks, so states lie together and never move; never shrinks.
    static constexpr uint32_t kRoutineChunk = 256;
    std::vector<std::unique_ptr<RoutineState[]>> routineChunks;
    uint32_t routineCount = 0;
    std::vector<uint32_t> freeRoutines;
    TimeQueue timeWaits;
    double lastWaitSeconds = 0;  // the length of the last time wait, and it in ticks
    Ticks lastWaitTicks = 0;
    std::vector<WaitKey> nextFrame, nextFrameNow;
    std::vector<WaitKey> endOfFrame, endOfFrameNow;
    std::vector<WaitKey> asyncNow;
    uint64_t lastSeq = 0;

    // Clocks.
    Ticks time = 0;
    Ticks delta = 0;
    int64_t frameCount = 0;
    std::shared_ptr<RealClock> realClock;
    Ticks realStart = 0;
    Ticks maxDelta = TicksPerSecond / 3;

    // Operations finished on any thread, waiting for the next frame.
    std::mutex finishedMutex;  // guards finished
    std::vector<std::shared_ptr<AsyncOperation>> finished;
    // clang-format off
    std::vector<std::shared_ptr<AsyncOperation>> finishedNow;  // main thread: the batch in hand
    std::atomic<uint64_t> epoch{1};                              // bumped by every reset

    // Frame hooks by phase.
    std::vector<Hook> hooks[4];
    // clang-format on
    bool hookRemoved[4] = {};
    HookId lastHookId = 0;
};

inline EngineState& S() {
    // Never destroyed: handles and operations may outlive static destruction.
    static EngineState* state = new EngineState();
    return *state;
}

// The engine's access to the private parts of its objects.
class Core {
public:
    // Objects.
    static void Register(Object* o);
    static void Unregister(Object* o);
    static void FinishDestroy(Object* o);
    static bool DestroyRequested(const Object* o) { return o->_destroyRequested; }
    static void MarkDestroyRequested(Object* o) { o->_destroyRequested = true; }
    static void DestroyNowChecked(Object* o);
    static void FlushGraveyard();
    static bool Alive(const Object* o) { return o->_state == Object::State::Alive; }

    static void MarkDestroying(Object* o) {
        if (o->_state == Object::State::Alive) o->_state = Object::State::Destroying;
    }

    // Scene roots and activity.
    static void AddRoot(GameObject* go);
    static void InsertRoot(GameObject* go, size_t index);
    static void RemoveRoot(GameObject* go);
    static bool IsRoot(const GameObject* go) { return go->_isRoot; }
    static GameObject* NextRoot(const GameObject* go) { return go->_nextRoot; }
    static void MarkKept(GameObject* go) { go->_keptAcrossScenes = true; }
    static void SetActiveInHierarchy(GameObject* go, bool active);
    static void ActivityChanged(GameObject* top);

    // Behaviours.
    static void Refresh(Behaviour* b);
    static void Enlist(Behaviour* b);
    static void Delist(Behaviour* b);
    static void Compact(std::vector<Behaviour*>& list, size_t& holes, int32_t Behaviour::*slot);
    static void RunStarts();
    static void RunUpdates();
    static void RunLateUpdates();
    static void Disable(Behaviour* b);
    static void CallOnDestroy(Behaviour* b);
    static void RemoveFromStartQueue(Behaviour* b);
    static void LogFailure(const char* what, const Object* context);

    // Routines.
    static RoutineHandle Start(Behaviour* b, Routine routine);
    // Runs the routine's next step; then ends the run if the step stopped it or finished it.
    static void Resume(RoutineState* s) {
        s->wait = WaitKind::None;
        s->running = true;
        s->resumePoint.resume();
        s->running = false;
        if (s->stopRequested || s->root.done()) AfterLastStep(s);
    }
    static void AfterLastStep(RoutineState* s);
    static void Stop(RoutineState* s);
    static void StopHandle(Behaviour* b, const RoutineHandle& handle);
    static void End(RoutineState* s);
    static void Unlink(RoutineState* s);
    static void StopAll(Behaviour* b);
    static RoutineState* StateAt(uint32_t index) {
        return &S().routineChunks[index / EngineState::kRoutineChunk][index % EngineState::kRoutineChunk];
    }
    static bool Due(const WaitKey& key, WaitKind kind);
    static uint64_t NextSeq();

    // The frame.
    static void RunFrame(Ticks delta);
    static void ResetAll();
    static void DrainFinished();
    static void PostFinished(std::shared_ptr<AsyncOperation> op);
    static uint64_t EpochOf(const AsyncOperation& op) { return op._epoch; }
};

}  // namespace Engine::detail
