#pragma once
// A mask: the graphic on the mask's object clips every graphic below it to its own shape.
//
// The graphics under n enabled masks (up to their outermost canvas) render with a stencil variant of
// their material, a copy with "_Stencil" set to n (1 under one mask, 2 under a mask inside
// another, ...), and the renderer draws a material with "_Stencil" n only inside the n-th mask
// of the masks above the graphic. The mask's own graphic is drawn (unless showMaskGraphic is
// off) clipped by the masks above it, not by itself. A mask without an enabled graphic on its
// object clips nothing. Whatever changes which masks clip a graphic marks every graphic of the
// subtree it changes (MaskingChanged): enabling or disabling a mask, enabling or disabling the
// graphic on a mask's object (so the graphics below draw whole while the mask has no enabled
// graphic, and clipped again once it has one), and a new parent.
//
// Main thread only; runs in edit mode as in play mode.

#include "engine/core/Behaviour.h"
#include "engine/ui/Graphic.h"

namespace Engine::UI {

class Mask : public Behaviour {
public:
    static constexpr bool runInEditMode = true;

    Mask();

    // Whether the mask's own graphic is drawn (it clips either way).
    bool showMaskGraphic() const noexcept { return _showMaskGraphic; }
    void SetShowMaskGraphic(bool value) noexcept { _showMaskGraphic = value; }

    // The graphic on the mask's object, or none.
    Ref<Graphic> graphic() const;
    RectTransform* rectTransform() const;
    // Active, enabled, and with an active and enabled graphic: it clips.
    bool MaskEnabled() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool _showMaskGraphic = true;
};

// Marks every graphic on `top` and below it, inactive ones too, for a rebuild: the masks that
// clip them may have changed. Every change of masking reaches the graphics through here, and
// moves the structure version (engine/core/StructureVersion.h), so no graphic keeps a stencil
// depth counted before the change.
void MaskingChanged(GameObject& top);

}  // namespace Engine::UI
