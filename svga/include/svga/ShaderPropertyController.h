#pragma once
// The transform feeder of one movie sprite's image.
//
// The SVGA player adds one to every child image it makes. At each playback step the player
// calls DrawFrame(i): the feeder takes its sprite's record of frame i, sets the image's colour
// to (1, 1, 1, alpha) and gives the image's material the frame's 2D affine transform as the
// 4x4 matrix "_Matrix32", built around the image's top-left corner in its canvas's space (the
// material's shader applies it to the image's vertices; the feeder itself moves nothing).
//
// With (a, b, c, d, tx, ty) the frame's transform and p the image's pivot in canvas space, the
// matrix is shift-back(p) x M x shift(-p), where M has the rows (a, b, 0, tx) and (c, d, 0, -ty),
// and all three matrices have (0, 0, 0, 0) as their third column, so z is flattened to 0:
//   (x, y) -> (a (x - px) + b (y - py) + px + tx,  c (x - px) + d (y - py) + py - ty)
// Canvas y points up while the movie's y points down, so ty enters negated.
//
// The matrix reaches what is drawn: when the image renders with a copy of its material (the
// masks' stencil variant, a material effect's buffer), a changed matrix marks the image, and
// its rebuild refills the copy. Under a canvas nested in another, the matrix is built in the
// nearest canvas's space, as above, and handed to the material as it acts on the same points
// in the root canvas's space (C R C^-1, C mapping the one into the other), because a nested
// canvas is drawn into its root canvas's picture: the frame acts about the image's corner in
// its own canvas, with the movie's units scaled as that canvas scales the images.
//
// An image outside any canvas logs "Canvas is not found!" at every call and gets its matrix
// built around its world position. Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Matrix.h"
#include "engine/core/Vector.h"
#include "svga/Messages.h"

namespace Engine {
class Canvas;
}
namespace Engine::UI {
class Image;
}

namespace Svga {

class ShaderPropertyController : public Engine::Behaviour {
public:
    // The sprite's frame records, the record of frame i at index i. Each record is shared with
    // the parsed movie, and keeps it alive.
    std::vector<std::shared_ptr<const FrameEntity>> frameEntities;

    // Applies frame `currentFrame` to the image. A frame past the sprite's records (a sprite
    // with fewer records than the movie has frames) leaves the image as it was.
    void DrawFrame(int currentFrame);

    // The matrix that DrawFrame hands to the material, for a frame transform
    // (a, b, c, d, tx, ty) around the point p of canvas space.
    static Engine::Matrix4x4 CanvasMatrix(const std::array<float, 6>& matrix32, Engine::Vector2 p);

private:
    void UpdateMatrix32();
    // The image's position in the canvas's space (the world position without a canvas).
    Engine::Vector3 PosRelativeCanvas(const Engine::Canvas* canvas) const;

    std::array<float, 6> _matrix32{};  // a, b, c, d, tx, ty of the current frame
    float _alpha = 0;
    Engine::Ref<Engine::UI::Image> _image;  // the image on this object, found on first use
};

}  // namespace Svga
