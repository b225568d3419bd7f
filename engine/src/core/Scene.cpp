// Scene objects, components, transforms and scenes.

#include "engine/core/Scene.h"

#include <algorithm>
#include <stdexcept>

#include "core/Core.h"
#include "engine/core/Application.h"
#include "engine/services/Log.h"

namespace Engine {

using detail::CallScope;
using detail::Core;
using detail::S;

namespace detail {

// The owner reaches the Component constructor through shared state instead of an argument. Saving
// the previous owner lets scopes nest, and restoring it in the destructor also covers a
// constructor that throws.
OwnerScope::OwnerScope(GameObject* owner) noexcept : _previous(S().constructingOwner) { S().constructingOwner = owner; }
OwnerScope::~OwnerScope() { S().constructingOwner = _previous; }

void Core::AddRoot(GameObject* go) {
    auto& s = S();
    go->_isRoot = true;
    go->_prevRoot = s.lastRoot;
    go->_nextRoot = nullptr;
    if (s.lastRoot)
        s.lastRoot->_nextRoot = go;
    else
        s.firstRoot = go;
    s.lastRoot = go;
}

// Unlinks from the doubly linked root list. A missing neighbour means the object was at an end, so
// the list's first or last pointer is rewritten instead. An object that is not a root is left
// alone, so its null links cannot wipe the list's ends.
void Core::RemoveRoot(GameObject* go) {
    auto& s = S();
    if (!go->_isRoot) return;
    (go->_prevRoot ? go->_prevRoot->_nextRoot : s.firstRoot) = go->_nextRoot;
    (go->_nextRoot ? go->_nextRoot->_prevRoot : s.lastRoot) = go->_prevRoot;
    go->_prevRoot = go->_nextRoot = nullptr;
    go->_isRoot = false;
}

namespace {

// Recomputes the hierarchy activity below `go`, collecting (pre-order) the objects whose
// activity changed.
void RecomputeActivity(GameObject* go, bool parentActive, std::vector<GameObject*>& changed) {
    bool active = parentActive && go->activeSelf();
    // An object that is switched off itself stays inactive whatever its parent does, so nothing
    // below it can change either and the walk stops here.
    if (active == go->activeInHierarchy()) return;  // the subtree below keeps its values
    Core::SetActiveInHierarchy(go, active);
    changed.push_back(go);
    for (Transform* child : go->transform()->children()) RecomputeActivity(child->gameObject(), active, changed);
}

}  // namespace

void Core::SetActiveInHierarchy(GameObject* go, bool active) { go->_activeInHierarchy = active; }

// Works in two phases: the flags of the whole subtree are settled first, then the behaviours are
// refreshed. A callback therefore sees a consistent hierarchy instead of one that is half
// switched. An object without a parent counts as having an active one.
void Core::ActivityChanged(GameObject* top) {
    GameObject* parent = top->parentObject();
    std::vector<GameObject*> changed;
    RecomputeActivity(top, parent ? parent->_activeInHierarchy : true, changed);
    if (changed.empty()) return;
    // The behaviours to bring in line, taken before any callback runs; each is brought in line
    // with the state at the time its turn comes, so changes made by callbacks converge.
    std::vector<Ref<Behaviour>> behaviours;
    std::vector<bool> deactivated;
    for (GameObject* go : changed)
        for (Component* c : go->_components)
            if (auto* b = dynamic_cast<Behaviour*>(c)) {
                behaviours.emplace_back(b);
                deactivated.push_back(!go->_activeInHierarchy);
            }
    for (size_t i = 0; i < behaviours.size(); ++i) {
        Behaviour* b = behaviours[i].Get();
        if (!b || !Alive(b)) continue;
        // Routines are stopped only if the object went inactive in this change and is still
        // inactive now. If an earlier callback has switched it on again, the routines of the
        // behaviours still to come keep running.
        if (deactivated[i] && !b->_gameObject->_activeInHierarchy) StopAll(b);
        Refresh(b);
    }
}

}  // namespace detail

// ---- Component ----

Component::Component() : _gameObject(S().constructingOwner) {
    if (!_gameObject) throw std::logic_error("components are made by GameObject::AddComponent only");
}

Transform* Component::transform() const noexcept { return _gameObject ? _gameObject->transform() : nullptr; }

const std::string& Component::name() const { return _gameObject ? _gameObject->name() : Object::name(); }

void Component::SetName(std::string name) {
    if (_gameObject)
        _gameObject->SetName(std::move(name));
    else
        Object::SetName(std::move(name));
}

// Leaves the owner's list before the teardown finishes, so the list never holds a component that
// is already destroyed.
void Component::DestroyNow() {
    if (_gameObject) std::erase(_gameObject->_components, this);
    Core::FinishDestroy(this);
}

// ---- GameObject ----

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

Ref<GameObject> GameObject::Create(std::string name) {
    return CreateWith(std::move(name), []() -> Transform* { return new Transform(); });
}

// Builds an object together with its transform, which the given function makes while the owner
// scope is set. If that throws, the object is in no registry or root list yet, so a plain delete
// is enough. The transform goes in as the first component, a position ReplaceTransform relies on.
Ref<GameObject> GameObject::CreateWith(std::string name, Transform* (*make)()) {
    if (!detail::OnMainThread()) {
        Log::Error("GameObject::Create: scene objects are made on the main thread only", nullptr);
        return {};
    }
    CallScope scope;
    auto* go = new GameObject(std::move(name));
    Transform* t;
    try {
        detail::OwnerScope owner(go);
        t = make();
    } catch (...) {
        delete go;
        throw;
    }
    Core::Register(go);
    Core::Register(t);
    go->_transform = t;
    go->_components.push_back(t);
    Core::AddRoot(go);
    return Ref<GameObject>(go);
}

GameObject* GameObject::parentObject() const noexcept {
    Transform* p = _transform ? _transform->parent() : nullptr;
    return p ? p->gameObject() : nullptr;
}

// Under an inactive parent only the object's own flag changes: the hierarchy activity stays false,
// so no behaviour is refreshed. The new flag takes effect once the parent becomes active.
void GameObject::SetActive(bool value) {
    if (!detail::OnMainThread()) {
        Log::Error("SetActive: scene objects are changed on the main thread only", this);
        return;
    }
    if (!Core::Alive(this) || _activeSelf == value) return;
    CallScope scope;
    _activeSelf = value;
    Core::ActivityChanged(this);
}

bool GameObject::CanAddComponent() const {
    if (!detail::OnMainThread()) {
        Log::Error("AddComponent: components are added on the main thread only", this);
        return false;
    }
    if (!Core::Alive(this)) {
        Log::Error("AddComponent: the object \"" + name() + "\" is destroyed or being destroyed", this);
        return false;
    }
    return true;
}

// Traits matter to behaviours only; for other components both extra arguments are ignored. They
// are stored before Refresh, so the behaviour is complete when it is first brought in line.
void GameObject::AttachComponent(Component* component, uint8_t traits, bool runInEditMode) {
    Core::Register(component);
    _components.push_back(component);
    if (auto* b = dynamic_cast<Behaviour*>(component)) {
        if (Application::isPlaying() || runInEditMode) traits |= Behaviour::Runs;
        b->_traits = traits;
        Core::Refresh(b);
    }
}

// Swaps in another transform while keeping the object's place in the hierarchy. The new one takes
// over the old one's slot among its siblings, so their order stays the same, and the children are
// pointed at it. The root list links objects, not transforms, and needs no change. The old
// transform is stripped of parent and children before it is finished, and pointers to it held
// elsewhere do not follow to the new one.
Transform* GameObject::ReplaceTransform(Transform* (*make)()) {
    if (!Core::Alive(this)) return nullptr;
    Transform* old = _transform;
    Transform* t;
    {
        detail::OwnerScope owner(this);
        t = make();
    }
    Core::Register(t);
    t->_localPosition = old->_localPosition;
    t->_localScale = old->_localScale;
    t->_parent = old->_parent;
    if (t->_parent) std::replace(t->_parent->_children.begin(), t->_parent->_children.end(), old, t);
    t->_children = std::move(old->_children);
    old->_children.clear();
    for (Transform* child : t->_children) child->_parent = t;
    old->_parent = nullptr;
    _components[0] = t;
    _transform = t;
    Core::FinishDestroy(old);
    return t;
}

namespace {

// Lists parents before their children. DestroyNow walks the list forwards for callbacks and
// backwards for teardown, so children are finished before their parents.
void CollectTree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* child : go->transform()->children()) CollectTree(child->gameObject(), out);
}

}  // namespace

// Destroys the object and its whole subtree. Everything in the tree is marked as being
// destroyed first, so the tree cannot change while its callbacks run: every behaviour gets its
// routines stopped and OnDisable, then every one OnDestroy; then the handles become absent.
void GameObject::DestroyNow() {
    std::vector<GameObject*> tree;
    CollectTree(this, tree);
    for (GameObject* go : tree) {
        Core::MarkDestroying(go);
        for (Component* c : go->_components) Core::MarkDestroying(c);
    }
    for (GameObject* go : tree)
        for (Component* c : go->_components)
            if (auto* b = dynamic_cast<Behaviour*>(c)) {
                Core::StopAll(b);
                Core::RemoveFromStartQueue(b);
                if (b->_activeAndEnabled) Core::Disable(b);
            }
    for (GameObject* go : tree)
        for (Component* c : go->_components)
            if (auto* b = dynamic_cast<Behaviour*>(c)) Core::CallOnDestroy(b);
    // A callback that destroyed a parent has destroyed this tree with it.
    if (IsDestroyed()) return;

    // Only the top of the tree leaves a living parent; the rest go with theirs.
    if (Transform* parent = _transform->_parent)
        std::erase(parent->_children, _transform);
    else
        Core::RemoveRoot(this);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* go = *it;
        go->_transform->_children.clear();
        go->_transform->_parent = nullptr;
        // Finishes components directly instead of through their DestroyNow, which would erase from
        // the very list being walked. The transform, being first in the list, is finished last.
        for (auto c = go->_components.rbegin(); c != go->_components.rend(); ++c) Core::FinishDestroy(*c);
        go->_components.clear();
        Core::FinishDestroy(go);
    }
}

// ---- Transform ----

Transform::Transform() = default;

Transform* Transform::root() const noexcept {
    const Transform* t = this;
    while (t->_parent) t = t->_parent;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(size_t index) const {
    if (index >= _children.size()) throw std::out_of_range("Transform::GetChild: no child at that index");
    return _children[index];
}

// A transform counts as a child of itself here. SetParent depends on that to refuse an object as
// its own parent along with its descendants.
bool Transform::IsChildOf(const Transform* other) const noexcept {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == other) return true;
    return false;
}

// Climbs from the local position to the root, applying each ancestor's scale and then its offset.
// There is no rotation in this chain. For example, local x 1 under a parent at x 10 with scale 2
// gives 10 + 2 * 1 = 12.
Vector3 Transform::position() const noexcept {
    Vector3 p = _localPosition;
    for (const Transform* t = _parent; t; t = t->_parent) p = t->_localPosition + Vector3::Scale(t->_localScale, p);
    return p;
}

Vector3 Transform::lossyScale() const noexcept {
    Vector3 s = _localScale;
    for (const Transform* t = _parent; t; t = t->_parent) s = Vector3::Scale(t->_localScale, s);
    return s;
}

namespace {
// An axis scaled to zero flattens every local value to one world value and cannot be inverted, so
// 0 is returned instead of an infinity or NaN.
float DivideOrZero(float a, float b) { return b == 0 ? 0 : a / b; }
// clang-format off
Vector3 Divide(Vector3 a, Vector3 b) { return {DivideOrZero(a.x, b.x), DivideOrZero(a.y, b.y), DivideOrZero(a.z, b.z)}; }
}  // namespace

Vector3 Transform::TransformPoint(Vector3 local) const noexcept {
    // clang-format on
    return position() + Vector3::Scale(lossyScale(), local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const noexcept {
    return Divide(world - position(), lossyScale());
}

// The world position is expressed in the parent's space, so the transform's own scale plays no
// part. With a parent at x 10 and scale 2, world x 12 is stored as local x 1.
void Transform::SetPosition(Vector3 world) noexcept {
    _localPosition = _parent ? _parent->InverseTransformPoint(world) : world;
}

// Moves the object to the end of the new parent's children, or to the end of the roots when the
// parent is null. All refusals come before the first change, so a rejected call leaves the
// hierarchy as it was.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject* go = gameObject();
    if (!go) return;
    if (!detail::OnMainThread()) {
        Log::Error("SetParent: scene objects are changed on the main thread only", this);
        return;
    }
    if (!Core::Alive(go)) {
        Log::Error("SetParent: the object \"" + name() + "\" is destroyed or being destroyed", this);
        return;
    }
    if (parent) {
        if (!parent->gameObject() || !Core::Alive(parent->gameObject())) {
            Log::Error("SetParent: the new parent of \"" + name() + "\" is destroyed or being destroyed", this);
            return;
        }
        // Without this check the parent chain could close into a loop, and the walks that climb it
        // until null, such as root and position, would never end.
        if (parent->IsChildOf(this)) {
            Log::Error(
                "SetParent: \"" + parent->name() + "\" lies inside \"" + name() + "\" and cannot become its parent",
                this);
            return;
        }
    }
    if (parent == _parent) return;
    CallScope scope;
    // Both values are computed through the parent chain, so they have to be taken before the links
    // change.
    const Vector3 worldPosition = position();
    const Vector3 worldScale = lossyScale();
    if (_parent)
        std::erase(_parent->_children, this);
    else
        Core::RemoveRoot(go);
    _parent = parent;
    if (parent)
        parent->_children.push_back(this);
    else
        Core::AddRoot(go);
    if (worldPositionStays) {
        Vector3 parentScale = parent ? parent->lossyScale() : Vector3::One();
        // Picks the local scale that keeps the world scale: world 2 under a parent scale of 4
        // becomes 0.5. Where the parent's scale is zero no local value can do that, so the old
        // local one stays.
        auto keep = [](float world, float parentScale, float local) {
            return parentScale == 0 ? local : world / parentScale;
        };
        _localScale = {keep(worldScale.x, parentScale.x, _localScale.x),
                       keep(worldScale.y, parentScale.y, _localScale.y),
                       keep(worldScale.z, parentScale.z, _localScale.z)};
        SetPosition(worldPosition);
    }
    OnParentChanged();
    // Runs last because it reads the new parent's activity and may run callbacks, which should
    // find the links and the position already settled.
    Core::ActivityChanged(go);
}

size_t Transform::GetSiblingIndex() const {
    if (_parent)
        return static_cast<size_t>(std::find(_parent->_children.begin(), _parent->_children.end(), this) -
                                   _parent->_children.begin());
    size_t index = 0;
    // Roots have no stored index, so their position is counted along the linked list, at a cost
    // that grows with the number of roots ahead.
    for (GameObject* r = S().firstRoot; r && r != gameObject(); r = Core::NextRoot(r)) ++index;
    return index;
}

void Transform::SetSiblingIndex(size_t index) {
    GameObject* go = gameObject();
    if (!go || !Core::Alive(go)) return;
    if (_parent) {
        auto& siblings = _parent->_children;
        // Removal comes first, so the index refers to the list without this transform and is
        // clamped to that shorter size. Moving A in A, B, C to index 5 clamps to 2 and gives B, C,
        // A.
        std::erase(siblings, this);
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(index, siblings.size())), this);
        return;
    }
    if (!Core::IsRoot(go)) return;
    Core::RemoveRoot(go);
    Core::InsertRoot(go, index);
}

// ---- Scenes ----

void detail::Core::InsertRoot(GameObject* go, size_t index) {
    // Expects an object that is not linked as a root, which SetSiblingIndex ensures by removing it
    // first. The new root goes in front of the one now at the index: index 1 in A, B gives A, new,
    // B. An index at or past the end appends.
    auto& s = S();
    GameObject* before = s.firstRoot;
    for (size_t i = 0; before && i < index; ++i) before = before->_nextRoot;
    if (!before) {
        AddRoot(go);
        return;
    }
    go->_isRoot = true;
    go->_nextRoot = before;
    go->_prevRoot = before->_prevRoot;
    (before->_prevRoot ? before->_prevRoot->_nextRoot : s.firstRoot) = go;
    before->_prevRoot = go;
}

// A component stands for its object here. The mark is set on a child object too, but LoadScene
// looks at the mark of roots only, so a marked child still goes when its unmarked root is
// destroyed.
void DontDestroyOnLoad(Object* object) {
    if (!object || object->IsDestroyed()) return;
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
    // clang-format off
    if (!go) return;  // other objects are not unloaded with scenes anyway
    if (go->transform()->parent())
        Log::Warning("DontDestroyOnLoad: \"" + go->name() + "\" is not a root object; it survives scene loads only as one",
                     go);
    // clang-format on
    Core::MarkKept(go);
}

void SceneManager::LoadScene(const std::string& name) {
    if (!detail::OnMainThread()) {
        Log::Error("LoadScene: scenes are loaded on the main thread only", nullptr);
        return;
    }
    CallScope scope;
    // Walks a snapshot of handles, since each destruction unlinks a root from the live list.
    // Callbacks may destroy roots further along, hence the test of each handle before use. The
    // scene name changes only afterwards, so callbacks run during unloading still read the old
    // one.
    for (auto& root : GetRootObjects())
        if (root && !root->keptAcrossScenes()) DestroyImmediate(root);
    S().sceneName = name;
}

const std::string& SceneManager::activeSceneName() { return S().sceneName; }

std::vector<Ref<GameObject>> SceneManager::GetRootObjects() {
    std::vector<Ref<GameObject>> roots;
    for (GameObject* r = S().firstRoot; r; r = Core::NextRoot(r)) roots.emplace_back(r);
    return roots;
}

}  // namespace Engine
