#pragma once
// Engine objects and the handles that reach them.
//
// Every engine object (scene objects, components, and later the assets) derives from Object.
// The engine owns them: they are made by New<T>(), GameObject::Create() or
// GameObject::AddComponent<T>(), and freed by the engine after they are destroyed.
// Code holds them through Ref<T>: a destroyed object is absent through every handle (the
// handle tests false and compares equal to nullptr), while the handle itself stays safe to
// hold, copy and release. Reaching an absent object through `->` or `*` throws
// MissingObjectError instead of touching freed memory.
//
// Destroy(obj) takes effect at the end of the current frame (or of the next frame when
// called between frames); DestroyImmediate(obj) at once. After destruction the object's
// memory stays valid until the engine returns from the outermost call it is in (a frame, a
// callback), so an object may destroy itself from its own callbacks. Destructors of engine
// objects must not reach other engine objects: use OnDestroy for that.
//
// Threads: handles may be copied and released on any thread; testing a handle and reaching
// the object are for the engine's main thread only.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace Engine {

class Object;

// How an object is kept, shown and saved. The values are fixed (combinations are stored
// as integers, e.g. 52 = DontSaveInEditor | DontSaveInBuild | DontUnloadUnusedAsset).
enum class HideFlags : uint32_t {
    // clang-format off
    None = 0,
    HideInHierarchy = 1,        // not listed in the editor's hierarchy
    HideInInspector = 2,        // not shown in the editor's inspector
    DontSaveInEditor = 4,       // not saved with the scene in the editor
    NotEditable = 8,            // not editable in the editor
    DontSaveInBuild = 16,       // not saved into builds
    DontUnloadUnusedAsset = 32, // kept when the engine unloads the assets that nothing uses
    DontSaveInEditorAndBuild = 20,  // DontSaveInEditor | DontSaveInBuild (the UI's material copies)
    DontSave = 52,              // DontSaveInEditor | DontSaveInBuild | DontUnloadUnusedAsset
    HideAndDontSave = 61,       // DontSave | HideInHierarchy | NotEditable
};
// clang-format on

constexpr HideFlags operator|(HideFlags a, HideFlags b) {
    return static_cast<HideFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr HideFlags operator&(HideFlags a, HideFlags b) {
    return static_cast<HideFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr HideFlags operator~(HideFlags a) { return static_cast<HideFlags>(~static_cast<uint32_t>(a)); }
constexpr HideFlags& operator|=(HideFlags& a, HideFlags b) { return a = a | b; }
constexpr HideFlags& operator&=(HideFlags& a, HideFlags b) { return a = a & b; }
// True when every flag of `flags` is set in `value`.
constexpr bool HasFlags(HideFlags value, HideFlags flags) { return (value & flags) == flags; }

// Thrown when an absent object (none, or destroyed) is reached through a handle.
class MissingObjectError : public std::logic_error {
public:
    MissingObjectError() : std::logic_error("the engine object is missing or has been destroyed") {}
};

namespace detail {

// Shared by an object and its handles; outlives the object while handles remain.
struct ObjectLink {
    std::atomic<uint32_t> refs{1};
    Object* object;  // null once the object is destroyed; written on the main thread only

    explicit ObjectLink(Object* o) : object(o) {}
    void Retain() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

class Core;  // the engine's own access to the internals of its objects

// The memory of engine objects and routine frames: size classes of 16 bytes up to 1 KiB, in
// slabs, so that objects made together lie together and the frame loop walks memory in order.
// Larger blocks come from the global allocator. Safe from any thread.
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size) noexcept;

// A U whose pointers convert to T pointers: a handle of U converts to a handle of T.
template <class U, class T>
concept PointerConvertibleTo = std::convertible_to<U*, T*>;

}  // namespace detail

using InstanceId = int64_t;

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    static void* operator new(std::size_t size) { return detail::AllocateBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { detail::FreeBlock(block, size); }
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* block, std::size_t size, std::align_val_t align) noexcept {
        ::operator delete(block, size, align);
    }

    // A component's name is its scene object's name.
    virtual const std::string& name() const { return _name; }
    virtual void SetName(std::string name) { _name = std::move(name); }

    HideFlags hideFlags() const { return _hideFlags; }
    void SetHideFlags(HideFlags flags) { _hideFlags = flags; }

    // Unique for the process's life; never reused.
    InstanceId instanceId() const { return _id; }

    // True once destruction has completed (handles are absent from then on).
    bool IsDestroyed() const { return _state == State::Destroyed; }

protected:
    explicit Object(std::string name = {});

private:
    friend class detail::Core;
    template <class T>
    friend class Ref;

    enum class State : uint8_t { Alive, Destroying, Destroyed };

    // The destruction of this kind of object; scene objects and components override it.
    // Runs with the object in state Destroying; ends by calling FinishDestroy.
    virtual void DestroyNow();

    std::string _name;
    detail::ObjectLink* _link;
    InstanceId _id;
    HideFlags _hideFlags = HideFlags::None;
    State _state = State::Alive;
    bool _destroyRequested = false;  // Destroy() was called; done at the end of the frame
    int32_t _registryIndex = -1;     // slot in the engine's object table; -1 when not owned
};

// A handle to an engine object, or to an interface implemented by one. 16 bytes: the
// object's link and the typed pointer.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}

    // From a live object (or an interface of one). A null pointer gives an empty handle.
    Ref(T* p) : _ptr(p) {
        if (!p) return;
        const Object* owner;
        if constexpr (std::is_base_of_v<Object, std::remove_cv_t<T>>)
            owner = p;
        else
            owner = dynamic_cast<const Object*>(p);
        if (!owner) throw std::invalid_argument("Ref: the pointer is not an engine object");
        _link = owner->_link;
        _link->Retain();
    }

    // From an interface of a live object and that object (which must be the one implementing
    // it), without the search for the object that the form above makes.
    Ref(T* p, const Object* owner) noexcept : _ptr(p) {
        if (!p || !owner) return;
        _link = owner->_link;
        _link->Retain();
    }

    template <detail::PointerConvertibleTo<T> U>
    Ref(const Ref<U>& other) noexcept : _link(other._link), _ptr(other._ptr) {
        if (_link) _link->Retain();
    }

    Ref(const Ref& other) noexcept : _link(other._link), _ptr(other._ptr) {
        if (_link) _link->Retain();
    }
    Ref(Ref&& other) noexcept : _link(std::exchange(other._link, nullptr)), _ptr(std::exchange(other._ptr, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(_link, other._link);
        std::swap(_ptr, other._ptr);
        return *this;
    }
    ~Ref() {
        if (_link) _link->Release();
    }

    // The object, or null when there is none or it has been destroyed.
    T* Get() const noexcept { return _link && _link->object ? _ptr : nullptr; }
    explicit operator bool() const noexcept { return Get() != nullptr; }

    T* operator->() const {
        T* p = Get();
        if (!p) throw MissingObjectError();
        return p;
    }
    T& operator*() const { return *operator->(); }

    // Forgets the object (the handle becomes empty).
    void Reset() noexcept { *this = Ref(); }

    // True when this handle was made for an object, even one destroyed since.
    bool WasAssigned() const noexcept { return _link != nullptr; }

    // Equal when both are absent, or both reach the same live object.
    template <class U>
    bool operator==(const Ref<U>& other) const noexcept {
        bool a = static_cast<bool>(*this), b = static_cast<bool>(other);
        if (!a || !b) return a == b;
        return _link == other._link;
    }
    bool operator==(std::nullptr_t) const noexcept { return Get() == nullptr; }
    bool operator==(const T* p) const noexcept { return Get() == p; }

private:
    template <class U>
    friend class Ref;

    detail::ObjectLink* _link = nullptr;
    T* _ptr = nullptr;
};

template <class T>
Ref(T*) -> Ref<T>;

// The object of `ref` as a U, or an empty handle when it is absent or not a U.
template <class U, class T>
Ref<U> RefCast(const Ref<T>& ref) {
    return Ref<U>(dynamic_cast<U*>(ref.Get()));
}

// The engine's test for a live object: present and not destroyed.
template <class T>
bool Exists(const Ref<T>& ref) noexcept {
    return static_cast<bool>(ref);
}

namespace detail {
template <class T>
Object* AsObject(T* p) {
    if constexpr (std::is_base_of_v<Object, std::remove_cv_t<T>>)
        return const_cast<Object*>(static_cast<const Object*>(p));
    else
        return const_cast<Object*>(dynamic_cast<const Object*>(p));
}
// Takes ownership of a newly made object (gives it to the engine's object table).
void Register(Object* object);
bool OnMainThread();
}  // namespace detail

// Makes an engine object of type T (an asset kind, say) owned by the engine.
// Scene objects are made with GameObject::Create and components with AddComponent.
template <std::derived_from<Object> T, class... Args>
Ref<T> New(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    detail::Register(object);
    return Ref<T>(object);
}

// Destroys the object at the end of the current frame (the next frame when called between
// frames). Until then it stays alive and usable. Destroying a scene object destroys its
// components and children with it. None, or an object already destroyed, is ignored.
void Destroy(Object* object);
template <class T>
void Destroy(const Ref<T>& ref) {
    Destroy(detail::AsObject(ref.Get()));
}

// Destroys the object now: OnDisable and OnDestroy run before this returns, and every handle
// of it is absent afterwards.
void DestroyImmediate(Object* object);
template <class T>
void DestroyImmediate(const Ref<T>& ref) {
    DestroyImmediate(detail::AsObject(ref.Get()));
}

}  // namespace Engine
