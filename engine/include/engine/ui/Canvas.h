#pragma once
// The root of a UI tree.
//
// A canvas sits on a scene object with a rectangle transform (adding one gives the object a
// RectTransform when it has a plain transform); the UI graphics below it are drawn by the
// software renderer into a picture of the canvas's rectangle, one canvas unit to one pixel.
//
// Canvas space is the local space of the canvas's transform: x right, y up, the origin at the
// canvas's pivot (the centre of the picture with the default pivot (0.5, 0.5); its lower left
// corner with pivot (0, 0)). `transform()->InverseTransformPoint(world)` maps a world point
// into canvas space, wherever the canvas was moved and however it was scaled.
// `GetComponentInParent<Canvas>()` finds the nearest canvas of an object.
//
// Main thread only.

#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

class Canvas : public Behaviour {
public:
    static constexpr bool runInEditMode = true;

    Canvas();

    RectTransform* rectTransform() const;
    // The outermost canvas of this canvas's tree (this one when none lies above it).
    Ref<Canvas> rootCanvas() const;
    // The default material of UI graphics: one material, named "Default UI Material", on the
    // built-in shader "UI/Default"; made again when it has been destroyed.
    static Ref<Material> GetDefaultCanvasMaterial();
    Ref<Material> defaultMaterial() const { return GetDefaultCanvasMaterial(); }
};

}  // namespace Engine
