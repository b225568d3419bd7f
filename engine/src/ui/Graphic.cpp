#include "engine/ui/Graphic.h"

#include <string>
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

struct RebuildQueue {
    Ref<RebuildAnchor> anchor;
    std::vector<Ref<Graphic>> marked;
    std::vector<Ref<Graphic>> running;  // the batch being rebuilt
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
    q.marked.emplace_back(graphic);
}

}  // namespace

void RebuildMarkedGraphics() {
    auto& q = Queue();
    if (q.marked.empty()) return;
    std::swap(q.marked, q.running);  // marks made by a rebuild wait for the next one
    for (auto& ref : q.running) {
        Graphic* g = ref.Get();
        if (!g || !g->isMaterialDirty() || !g->isActiveAndEnabled()) continue;
        try {
            g->Rebuild();
        } catch (...) {
            Log::Error("Graphic rebuild: " + Log::ExceptionText(std::current_exception()), g);
        }
    }
    q.running.clear();
}

Graphic::Graphic() { gameObject()->UseTransform<RectTransform>(); }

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
    if (isActiveAndEnabled()) Enqueue(this);
}

int Graphic::stencilDepth() const { return _stencilDepth.Get([this] { return CountMasks(); }); }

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
        if (auto* modifier = ComponentAs<IMaterialModifier>(c))
            out.push_back({modifier, c, ComponentAs<Behaviour>(c)});
}

void Graphic::Rebuild() {
    _materialDirty = false;
    // Whatever the chain destroys keeps its memory until this scope ends, so the links stay
    // safe to test.
    detail::CallScope scope;
    Ref<Material> current = material();
    if (const int depth = stencilDepth(); depth > 0 && current) current = StencilVariant(current, depth);
    // A rebuild run from inside the chain (a modifier rebuilding its own graphic) walks a list
    // of its own, leaving the outer walk's list as it is.
    std::vector<ChainLink> nested;
    std::vector<ChainLink>* links = &_chain;
    if (_chainRunning) {
        GatherChain(nested);
        links = &nested;
    } else if (_chainVersion != StructureVersion()) {
        GatherChain(_chain);
        _chainVersion = StructureVersion();
    }
    struct Walking {
        bool& running;
        const bool outer;
        ~Walking() {
            if (outer) running = false;
        }
    } walking{_chainRunning, !_chainRunning};
    _chainRunning = true;
    const uint64_t version = StructureVersion();
    for (const ChainLink& link : *links) {
        // Only a change of structure can have destroyed a modifier since the walk began.
        if (StructureVersion() != version && link.component->IsDestroyed()) continue;
        if (link.behaviour && !link.behaviour->enabled()) continue;
        current = link.modifier->GetModifiedMaterial(current);
    }
    _rendering = current;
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
