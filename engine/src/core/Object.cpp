/*
 * Tracks live engine objects and takes them from registration to deletion in separate steps.
 * Destruction first marks an object, clears its link and moves it from the registry to a
 * graveyard; the memory is freed later, when the outermost call scope ends. Code still running on
 * a destroyed object inside such a scope therefore does not lose it underfoot. Destroy only queues
 * a request, while DestroyImmediate goes through the teardown at once, and both refuse other
 * threads.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "core/Core.h"
#include "engine/services/Log.h"

namespace Engine {

namespace detail {

// The first thread to ask becomes the main thread. If two threads race for the claim, the exchange
// lets one win and the reload shows the loser the winner's id.
bool OnMainThread() {
    auto& main = S().mainThread;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id current = main.load(std::memory_order_acquire);
    if (current == std::thread::id()) {
        main.compare_exchange_strong(current, self, std::memory_order_acq_rel);
        current = main.load(std::memory_order_acquire);
    }
    return current == self;
}

void Register(Object* object) {
    if (!OnMainThread()) {
        delete object;
        throw std::logic_error("engine objects are made on the main thread only");
    }
    Core::Register(object);
}

CallScope::CallScope() noexcept { ++S().depth; }

CallScope::~CallScope() {
    auto& s = S();
    if (--s.depth == 0 && !s.graveyard.empty()) Core::FlushGraveyard();
}

void Core::Register(Object* o) {
    auto& s = S();
    o->_registryIndex = static_cast<int32_t>(s.objects.size());
    s.objects.push_back(o);
}

// Removes in constant time by moving the last object into the gap: with A, B, C at 0, 1, 2,
// removing A puts C at 0 and leaves B at 1. The index becomes -1 last, which also holds when the
// object is itself the last one.
void Core::Unregister(Object* o) {
    auto& s = S();
    if (o->_registryIndex < 0) return;
    Object* last = s.objects.back();
    s.objects[o->_registryIndex] = last;
    last->_registryIndex = o->_registryIndex;
    s.objects.pop_back();
    o->_registryIndex = -1;
}

void Core::FinishDestroy(Object* o) {
    o->_state = Object::State::Destroyed;
    o->_link->object = nullptr;
    if (o->_registryIndex >= 0) {
        Unregister(o);
        S().graveyard.push_back(o);
    }
}

void Core::FlushGraveyard() {
    auto& s = S();
    ++s.depth;  // destructors that reach the engine do not free in the middle of this
    while (!s.graveyard.empty()) {
        // Swapping first lets destructors add to the graveyard without disturbing the loop over
        // the list being freed; the outer loop then picks up what they added.
        std::swap(s.graveyard, s.freeing);
        for (Object* o : s.freeing) delete o;
        s.freeing.clear();
    }
    --s.depth;
}

void Core::DestroyNowChecked(Object* o) {
    if (!o || o->_state != Object::State::Alive) return;
    if (auto* t = dynamic_cast<Transform*>(o); t && t->gameObject()) {
        Log::Error("A transform cannot be destroyed alone: destroy its object \"" + t->name() + "\" instead", t);
        return;
    }
    CallScope scope;
    // Leaving the Alive state before DestroyNow makes a nested call for the same object return
    // early.
    o->_state = Object::State::Destroying;
    o->DestroyNow();
}

}  // namespace detail

namespace {
std::atomic<InstanceId> lastInstanceId{0};
}

Object::Object(std::string name) : _name(std::move(name)), _link(new detail::ObjectLink(this)), _id(++lastInstanceId) {}

Object::~Object() {
    if (_registryIndex >= 0) detail::Core::Unregister(this);
    _link->object = nullptr;
    _link->Release();
}

void Object::DestroyNow() { detail::Core::FinishDestroy(this); }

void Destroy(Object* object) {
    using namespace detail;
    if (!object || object->IsDestroyed()) return;
    if (!OnMainThread()) {
        Log::Error("Destroy: engine objects are destroyed on the main thread only", nullptr);
        return;
    }
    if (!Core::Alive(object) || Core::DestroyRequested(object)) return;
    if (auto* t = dynamic_cast<Transform*>(object); t && t->gameObject()) {
        Log::Error("A transform cannot be destroyed alone: destroy its object \"" + t->name() + "\" instead", t);
        return;
    }
    Core::MarkDestroyRequested(object);
    S().pendingDestroy.emplace_back(object);
}

void DestroyImmediate(Object* object) {
    using namespace detail;
    if (!object) return;
    if (!OnMainThread()) {
        Log::Error("DestroyImmediate: engine objects are destroyed on the main thread only", nullptr);
        return;
    }
    Core::DestroyNowChecked(object);
}

}  // namespace Engine
