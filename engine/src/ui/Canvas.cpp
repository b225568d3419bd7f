/*
 * Finds the outermost canvas above a canvas and supplies the one default UI material shared by
 * graphics that have none of their own.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UIShaders.h"

namespace Engine {

Canvas::Canvas() { gameObject()->UseTransform<RectTransform>(); }

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Ref<Canvas> Canvas::rootCanvas() const {
    Ref<Canvas> root(const_cast<Canvas*>(this));
    // Doesn't stop at the first hit: with canvases A over B over this one, the result is A.
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto c = t->gameObject()->GetComponent<Canvas>()) root = c;
    return root;
}

Ref<Material> Canvas::GetDefaultCanvasMaterial() {
    static Ref<Material>* material = new Ref<Material>();  // never destroyed: handles outlive exit
    // Made on first use, and again whenever the handle tests empty.
    if (!*material) {
        *material = Material::Create(UIShaders::Default(), "Default UI Material");
        (*material)->SetHideFlags(HideFlags::HideAndDontSave);
    }
    return *material;
}

}  // namespace Engine
