#pragma once
// The software renderer: draws a canvas into an RGBA8 picture, compositing with pixman.
//
// The picture is the canvas's rectangle, one canvas unit to one pixel: its width and height are
// the canvas rect's, rounded, and canvas point (x, y) falls at column x - rect.x and row
// rect.y + rect.height - y from the top (canvas y points up, picture rows go down).
//
// What is drawn: first the marked graphics are rebuilt (Graphic.h); then every active and
// enabled graphic of the canvas's tree, in hierarchy order (an object before its children,
// earlier siblings under later ones), each as the quad of its rectangle mapped into canvas space
// through its rendering material's shader:
//   "Svga/Matrix"  the quad's corners multiplied by the material's "_Matrix32" first;
//   "UI/Default"   and every other shader: the quad as it lies.
// The graphic's main texture (a sprite's rectangle of its texture) is sampled bilinearly,
// clamped at its edges; without one the quad has the colour alone. Texels are multiplied by
// the graphic's colour and the material's "_Color" and blended source over. A graphic whose
// chain gave no material is not drawn.
//
// Edges: a quad whose sides stay parallel to the picture's covers the pixels whose centres lie
// inside it, as a GPU does (crisp edges, a pixel-aligned quad lands on exactly its pixels); a
// rotated or sheared quad fades out over its edge pixels (antialiased).
//
// Values from outside (a movie's transforms and alpha) never reach an integer or pixman's fixed
// point unchecked: a quad with a corner that is not a finite number is not drawn, nor is one so
// small that one pixel spans 32767 of its texels; a huge one is clipped to the picture first
// and shows the texels that fall on it; an alpha that is not a number counts as 0.
//
// Masks: a material whose "_Stencil" is n > 0 is drawn only inside the n-th enabled mask above
// the graphic; a mask clips to the pixels of its graphic's quad (its bounding box when the mask
// graphic itself is rotated or sheared; the sprite's alpha does not clip), inside the masks
// above it. A material with "_Stencil" 0 is not clipped.
//
// The renderer keeps premultiplied copies of the textures it has drawn, refreshed when a texture
// changes and dropped when it is destroyed. Main thread only.

#include <memory>

#include "engine/assets/Codecs.h"
#include "engine/core/Color.h"
#include "engine/render/RenderTarget.h"
#include "engine/ui/Canvas.h"

namespace Engine {

class SoftwareRenderer {
public:
    SoftwareRenderer();
    ~SoftwareRenderer();
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    // Draws the canvas into the target, resized to the canvas and cleared to `background` first.
    void Render(const Canvas& canvas, RenderTarget& target, Color background = {0, 0, 0, 0});
    // The same into a new picture, without premultiplication.
    Image Render(const Canvas& canvas, Color background = {0, 0, 0, 0});

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace Engine
