#include "engine/ui/Graphic.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Frame.h"
#include "engine/core/GameObject.h"
#include "engine/core/StructureVersion.h"
#include "engine/services/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EditMode.h"
#include "engine/ui/Mask.h"

namespace Engine::UI {

namespace {

// Stands for the marked-graphics queue and its frame hook in the engine's object table: an
// engine reset destroys it, which tells the queue that its hook is gone.
class RebuildAnchor final : public Object {
public:
    RebuildAnchor() : Object("UI rebuild") {}
};

// Graphics by plain pointer: a graphic takes itself out when its memory goes (~Graphic), and
// one destroyed meanwhile is still safe to ask until then.
struct RebuildQueue {
    Ref<RebuildAnchor> anchor;
    std::vector<Graphic*> marked;
    std::vector<Graphic*> running;  // the batch being rebuilt; null: freed meanwhile
};

RebuildQueue& Queue() {
    static RebuildQueue* queue = new RebuildQueue();  // never destroyed: handles outlive exit
    return *queue;
}

void Enqueue(Graphic* graphic) {
    auto& q = Queue();
    if (!q.anchor) {
        q.marked.clear();
        q.anchor = New<RebuildAnchor>();
        q.anchor->SetHideFlags(HideFlags::HideAndDontSave);
        AddFrameHook(FramePhase::UiRebuild, [] { RebuildMarkedGraphics(); });
    }
    q.marked.push_back(graphic);
}

}  // namespace

// The queue's own access to a graphic's count of entries in it.
struct Graphic::QueueAccess {
    static void Enqueue(Graphic* g) {
        ++g->_queued;
        UI::Enqueue(g);
    }
    static void Taken(Graphic* g) { --g->_queued; }
};

void RebuildMarkedGraphics() {
    auto& q = Queue();
    if (q.marked.empty()) return;
    std::swap(q.marked, q.running);  // marks made by a rebuild wait for the next one
    // By index: a graphic freed by a rebuild before it leaves a null in its place.
    for (size_t i = 0; i < q.running.size(); ++i) {
        Graphic* g = q.running[i];
        if (!g) continue;
        Graphic::QueueAccess::Taken(g);
        if (g->IsDestroyed() || !g->isMaterialDirty() || !g->isActiveAndEnabled()) continue;
        try {
            g->Rebuild();
        } catch (...) {
            Log::Error("Graphic rebuild: " + Log::ExceptionText(std::current_exception()), g);
        }
    }
    q.running.clear();
}

Graphic::Graphic() { gameObject()->UseTransform<RectTransform>(); }

Graphic::~Graphic() {
    if (_queued == 0) return;
    auto& q = Queue();
    std::replace(q.marked.begin(), q.marked.end(), this, static_cast<Graphic*>(nullptr));
    std::replace(q.running.begin(), q.running.end(), this, static_cast<Graphic*>(nullptr));
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Ref<Canvas> Graphic::canvas() const { return GetComponentInParent<Canvas>(); }

Ref<Material> Graphic::defaultMaterial() const { return Canvas::GetDefaultCanvasMaterial(); }

Ref<Material> Graphic::material() const { return _material ? _material : defaultMaterial(); }

void Graphic::SetMaterial(const Ref<Material>& material) {
    _material = material;
    SetMaterialDirty();
}

Ref<Material> Graphic::materialForRendering() const { return _rebuilt ? _rendering : material(); }

Ref<Texture2D> Graphic::mainTexture() const { return {}; }

void Graphic::SetMaterialDirty() {
    if (_materialDirty || IsDestroyed()) return;
    _materialDirty = true;
    if (isActiveAndEnabled()) QueueAccess::Enqueue(this);
}

int Graphic::stencilDepth() const {
    return _stencilDepth.Get([this] { return CountMasks(); });
}

int Graphic::CountMasks() const {
    // Masks count up to the outermost canvas: a canvas nested in another is drawn into the
    // outer one's picture, under the outer one's masks.
    Ref<Canvas> nearest = canvas();
    const GameObject* top = nearest ? nearest->rootCanvas()->gameObject() : nullptr;
    int depth = 0;
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (auto mask = go->GetComponent<Mask>(); mask && mask->MaskEnabled()) ++depth;
        if (go == top) break;
    }
    return depth;
}

Ref<Material> Graphic::StencilVariant(const Ref<Material>& base, int depth) {
    if (!_stencil || _stencilSource != base || _stencil->shader() != base->shader()) {
        DestroyForMode(_stencil);
        _stencil = Material::CreateCopy(*base);
        _stencil->SetHideFlags(HideFlags::HideAndDontSave);
        _stencilSource = base;
    } else {
        _stencil->CopyPropertiesFromMaterial(*base);
    }
    _stencil->SetName(base->name() + " (stencil " + std::to_string(depth) + ")");
    _stencil->SetFloat("_Stencil", static_cast<float>(depth));
    return _stencil;
}

void Graphic::GatherChain(std::vector<ChainLink>& out) const {
    out.clear();
    for (Component* c : gameObject()->components())
        if (auto* modifier = ComponentAs<IMaterialModifier>(c)) out.push_back({modifier, c, ComponentAs<Behaviour>(c)});
}

void Graphic::Rebuild() {
    _materialDirty = false;
    // Whatever the chain destroys keeps its memory until this scope ends, so the links stay
    // safe to test.
    detail::CallScope scope;
    // The material goes through the chain by reference; only what a modifier answers is held.
    Ref<Material> held;
    const Ref<Material>* current = &_material;
    if (!_material) {
        held = defaultMaterial();
        current = &held;
    }
    if (const int depth = stencilDepth(); depth > 0 && *current) {
        held = StencilVariant(*current, depth);
        current = &held;
    }
    // A rebuild run from inside the chain (a modifier rebuilding its own graphic) walks a list
    // of its own, leaving the outer walk's list as it is.
    const auto links = _chain.Begin([this](std::vector<ChainLink>& out) { GatherChain(out); });
    for (const ChainLink& link : links) {
        // Only a change of structure can have destroyed a modifier since the walk began.
        if (links.StructureMoved() && link.component->IsDestroyed()) continue;
        if (link.behaviour && !link.behaviour->enabled()) continue;
        held = link.modifier->GetModifiedMaterial(*current);
        current = &held;
    }
    if (current == &held)
        _rendering = std::move(held);
    else
        _rendering = *current;
    _rebuilt = true;
}

void Graphic::OnEnable() {
    _materialDirty = false;  // a mark kept while disabled is taken up by this one
    SetMaterialDirty();
    MaskingChangedIfMask();
}

void Graphic::OnDisable() { MaskingChangedIfMask(); }

void Graphic::MaskingChangedIfMask() {
    // A mask clips only while the graphic on its object is enabled.
    if (GetComponent<Mask>()) MaskingChanged(*gameObject());
}

// Also for a graphic that never was active: a direct Rebuild may have made the variant.
void Graphic::OnRelease() { DestroyForMode(_stencil); }

}  // namespace Engine::UI
