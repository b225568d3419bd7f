#pragma once
// Behaviours: components with an enabled flag, lifecycle callbacks and routines.
//
// Lifecycle, in the order the engine calls it (each callback at most once per transition):
//
//   Awake       once, when the behaviour is added to an object that is active in the
//               hierarchy (inside AddComponent), else when the object first becomes active.
//   OnEnable    right after Awake when the behaviour is enabled, and again every time it
//               becomes "active and enabled" (enabled flag set and object active in hierarchy).
//   Start       once, before the first Update: at the beginning of the update phase of the
//               first frame that begins after the behaviour was first enabled. A behaviour
//               disabled before that gets Start when it is next enabled.
//   Update      every frame while active and enabled, from the frame of Start on.
//   LateUpdate  every frame while active and enabled, after every Update and the frame's
//               routine resumptions.
//   OnDisable   every time it stops being active and enabled: enabled flag cleared, object
//               deactivated (itself or a parent), or before destruction.
//   OnDestroy   once, when the behaviour or its object is destroyed, after OnDisable; only
//               for a behaviour that got Awake.
//   OnRelease   once, when the behaviour or its object is destroyed, right after OnDestroy, in
//               every case: also for a behaviour that never got Awake (its object was never
//               active) and for one that is inert in edit mode. For freeing what the behaviour
//               made for itself (copies of assets) whatever happened before; nothing more.
//
// When an object is activated, each of its behaviours (objects parent first, then children in
// order; behaviours in component order) gets Awake (if it never had it) followed by OnEnable.
// When an object tree is destroyed, every behaviour of the tree gets OnDisable first, then
// every one gets OnDestroy, in the same order; only after that do its handles become absent.
// A callback that destroys more (the behaviour's own object, a parent) changes none of this:
// each behaviour still gets OnDisable and OnDestroy once.
//
// Routines: StartRoutine runs the routine's first step before it returns. A routine belongs
// to its behaviour: it stops when the behaviour is destroyed and when the behaviour's object
// stops being active in the hierarchy. Clearing only the enabled flag does not stop routines.
// A routine cannot be started on a behaviour whose object is inactive, or that is being
// destroyed; such a start logs an error and returns a handle that is not running.
//
// Edit mode (Application::isPlaying() false): only behaviours whose class declares
// `static constexpr bool runInEditMode = true;` receive lifecycle callbacks; the others are
// inert. The mode in force when the behaviour is added decides.
//
// A failure that escapes a callback is logged as an error with the behaviour as context; the
// frame goes on with the next behaviour.

#include <cstdint>
#include <type_traits>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace Engine {

namespace detail {
struct BehaviourTraits;
}

class Behaviour : public Component {
public:
    bool enabled() const noexcept { return _enabled; }
    void SetEnabled(bool value);
    // Enabled, on an object active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const noexcept { return _activeAndEnabled; }

    RoutineHandle StartRoutine(Routine routine);
    // Stops one routine of this behaviour; a handle of another behaviour's routine, or of a
    // routine that has ended, is ignored.
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

protected:
    Behaviour();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnRelease() {}

private:
    friend class detail::Core;
    friend struct detail::BehaviourTraits;
    friend class GameObject;
    void DestroyNow() override;

    // Which callbacks the behaviour's class overrides (found when it is added), so the frame
    // loop visits only behaviours that have something to do.
    enum Traits : uint8_t {
        HasStart = 1,
        HasUpdate = 2,
        HasLateUpdate = 4,
        Runs = 8,  // receives callbacks (always in play mode; in edit mode when marked)
    };

    bool _enabled = true;
    bool _activeAndEnabled = false;  // OnEnable delivered and not yet matched by OnDisable
    bool _awoken = false;
    bool _destroyCalled = false;  // OnDestroy delivered (or begun): never again
    bool _started = false;
    uint8_t _traits = HasStart | HasUpdate | HasLateUpdate | Runs;
    // clang-format off
    int32_t _startSlot = -1;   // index in the frame loop's start queue
    int32_t _updateSlot = -1;  // index in the update list
    int32_t _lateSlot = -1;    // index in the late update list
    detail::RoutineState* _routines = nullptr;  // running routines, newest first
};
// clang-format on

namespace detail {

// Finds at compile time which callbacks a behaviour class overrides. An override that this
// cannot see (declared private or protected) counts as an override.
struct BehaviourTraits {
    template <class T>
    static constexpr uint8_t Of() {
        uint8_t traits = 0;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::Start), void (Behaviour::*)()>; })
            traits |= Behaviour::HasStart;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>; })
            traits |= Behaviour::HasUpdate;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>; })
            traits |= Behaviour::HasLateUpdate;
        return traits;
    }
    template <class T>
    static constexpr bool RunsInEditMode() {
        if constexpr (requires { T::runInEditMode; })
            return static_cast<bool>(T::runInEditMode);
        else
            return false;
    }
};

}  // namespace detail

}  // namespace Engine
