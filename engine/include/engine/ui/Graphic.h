#pragma once
// The base of UI graphics: a colour, a material, and the material it renders with.
//
// A graphic sits on a scene object with a rectangle transform (adding one gives the object a
// RectTransform when it has a plain transform) under a Canvas, and is drawn as the quad of its
// rectangle (see render/SoftwareRenderer.h).
//
// Materials. `material()` is the graphic's own material, or the canvas's default UI material
// (on the built-in shader "UI/Default") when it has none. `materialForRendering()` is what the
// last rebuild made of it: the chain input is `material()`, or, under masks, a stencil variant
// of it (a copy that the graphic owns, with "_Stencil" set to the number of masks above it);
// then every material modifier on the object (MaterialModifier.h) in component order.
//
// Rebuilds. SetMaterialDirty() marks the graphic; in the frame's UI-rebuild phase every marked
// graphic that is active and enabled runs the chain once, in the order they were marked, however
// often it was marked; an unmarked graphic is not rebuilt. The software renderer rebuilds the
// marked graphics before it draws, so a picture always shows the current state (that rebuild
// clears the marks: the frame does not run the chain again for them). Marks come from enabling
// the graphic, setting its material, a new parent of it or of an object above it, a mask above
// it, or the graphic on that mask's object, being enabled or disabled, and from modifiers. A
// mark made while the graphic is inactive or disabled is kept until it is enabled, when it is
// rebuilt anyway.
//
// Lookups. The modifiers on the graphic's object and the count of masks above it are looked up
// again whenever the scene's structure version has moved since the last lookup
// (engine/core/StructureVersion.h: every new parent, component added or removed, activity or
// enabled change, and every change of masking moves it), and reused while it has not; so they
// always answer as a lookup on every use would. Within one rebuild the chain is the one found
// when it began: a modifier that one before it destroyed is left out, one added meanwhile
// takes part from the next rebuild on.
//
// Graphics and masks run in the editor's edit mode as in play mode. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Color.h"
#include "engine/core/StructureVersion.h"
#include "engine/ui/MaterialModifier.h"
#include "engine/ui/RectTransform.h"

namespace Engine {
class Canvas;
}

namespace Engine::UI {

class Graphic : public Behaviour {
public:
    static constexpr bool runInEditMode = true;

    ~Graphic() override;

    Color color() const noexcept { return _color; }
    void SetColor(Color value) noexcept { _color = value; }

    // The own material, or the canvas's default UI material when there is none.
    Ref<Material> material() const;
    // The own material alone (none when unset).
    Ref<Material> ownMaterial() const { return _material; }
    // Sets the own material (none: back to the default) and marks the graphic.
    void SetMaterial(const Ref<Material>& material);
    // The default UI material of canvases ("UI/Default").
    Ref<Material> defaultMaterial() const;
    // What the last rebuild gave; before the first rebuild, material().
    Ref<Material> materialForRendering() const;

    // Marks the graphic for a rebuild of its rendering material (see above).
    void SetMaterialDirty();
    bool isMaterialDirty() const noexcept { return _materialDirty; }

    // The texture drawn over the rectangle (none: a quad of the colour), and the part of it,
    // in fractions of its size from its lower left corner.
    virtual Ref<Texture2D> mainTexture() const;
    virtual Rect uvRect() const { return {0, 0, 1, 1}; }

    RectTransform* rectTransform() const;
    // The nearest canvas on this object or above it; none outside a canvas.
    Ref<Canvas> canvas() const;
    // The number of enabled masks above this graphic, up to its outermost canvas (0: not masked).
    int stencilDepth() const;

    // Runs the material chain now (what the UI-rebuild phase does for a marked graphic) and
    // clears the mark.
    void Rebuild();

protected:
    Graphic();
    void OnEnable() override;
    void OnDisable() override;
    void OnRelease() override;

private:
    struct QueueAccess;  // the rebuild queue's own access
    friend void RebuildMarkedGraphics();

    struct ChainLink {
        IMaterialModifier* modifier;
        Component* component;  // the same component, for its destroyed and enabled state
        Behaviour* behaviour;  // the same as a behaviour, or null
    };

    Ref<Material> StencilVariant(const Ref<Material>& base, int depth);
    void MaskingChangedIfMask();
    // The count of enabled masks above, counted now.
    int CountMasks() const;
    // The modifiers on this object in component order, as of the current structure version.
    void GatherChain(std::vector<ChainLink>& out) const;

    Color _color = Color::White();
    Ref<Material> _material;
    // clang-format off
    Ref<Material> _rendering;     // the chain's last result
    Ref<Material> _stencil;       // the stencil variant this graphic owns
    Ref<Material> _stencilSource; // the material it was copied from
    bool _rebuilt = false;        // _rendering holds a chain result
    bool _materialDirty = false;  // marked; queued for the next rebuild phase
    uint32_t _queued = 0;         // entries of this graphic in the rebuild queue
    StructureCachedList<ChainLink> _chain;  // GatherChain's answer
    mutable StructureCached<int> _stencilDepth;
    // clang-format on
};

// Rebuilds every marked graphic now (what the UI-rebuild phase of a frame does).
void RebuildMarkedGraphics();

}  // namespace Engine::UI
