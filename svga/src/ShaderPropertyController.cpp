#include "svga/ShaderPropertyController.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/services/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace Svga {

namespace detail {

// Columns given one by one: Columns({c0, c1, c2, c3}).
Engine::Matrix4x4 Columns(const std::array<std::array<float, 4>, 4>& columns) {
    Engine::Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.At(row, c) = columns[static_cast<size_t>(c)][static_cast<size_t>(row)];
    return r;
}

// The product x * y, each element summed in column order.
Engine::Matrix4x4 Multiply(const Engine::Matrix4x4& x, const Engine::Matrix4x4& y) {
    Engine::Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r.At(row, c) = x.At(row, 0) * y.At(0, c) + x.At(row, 1) * y.At(1, c) + x.At(row, 2) * y.At(2, c) +
                           x.At(row, 3) * y.At(3, c);
    return r;
}

// The matrix m, which acts on points of canvas space `from`, as it acts on the same points
// taken in canvas space `to`: C m C^-1, with C mapping `from` into `to`. Canvases move and
// scale but do not turn, yet C is taken whole (its x and y columns and offset); m's z row and
// column stay flattened. A collapsed `from` (scale 0) shows nothing either way: m as it is.
Engine::Matrix4x4 InSpaceOf(const Engine::Matrix4x4& m, const Engine::Transform& from, const Engine::Transform& to) {
    auto map = [&](Engine::Vector3 p) { return to.InverseTransformPoint(from.TransformPoint(p)); };
    const Engine::Vector3 o = map({0, 0, 0}), ex = map({1, 0, 0}), ey = map({0, 1, 0});
    const double a00 = ex.x - o.x, a10 = ex.y - o.y, a01 = ey.x - o.x, a11 = ey.y - o.y;
    const double det = a00 * a11 - a01 * a10;
    if (det == 0 || !std::isfinite(det)) return m;
    const double i00 = a11 / det, i01 = -a01 / det, i10 = -a10 / det, i11 = a00 / det;
    const double l00 = m.At(0, 0), l01 = m.At(0, 1), l10 = m.At(1, 0), l11 = m.At(1, 1);
    const double t0 = m.At(0, 3), t1 = m.At(1, 3);
    // L' = A L A^-1 and t' = A t + o - L' o.
    const double al00 = a00 * l00 + a01 * l10, al01 = a00 * l01 + a01 * l11;
    const double al10 = a10 * l00 + a11 * l10, al11 = a10 * l01 + a11 * l11;
    const double n00 = al00 * i00 + al01 * i10, n01 = al00 * i01 + al01 * i11;
    const double n10 = al10 * i00 + al11 * i10, n11 = al10 * i01 + al11 * i11;
    Engine::Matrix4x4 r = m;
    r.At(0, 0) = static_cast<float>(n00);
    r.At(0, 1) = static_cast<float>(n01);
    r.At(1, 0) = static_cast<float>(n10);
    r.At(1, 1) = static_cast<float>(n11);
    r.At(0, 3) = static_cast<float>(a00 * t0 + a01 * t1 + o.x - (n00 * o.x + n01 * o.y));
    r.At(1, 3) = static_cast<float>(a10 * t0 + a11 * t1 + o.y - (n10 * o.x + n11 * o.y));
    return r;
}

int Matrix32Id() {
    static const int id = Engine::PropertyToID("_Matrix32");
    return id;
}

}  // namespace detail

Engine::Matrix4x4 ShaderPropertyController::CanvasMatrix(const std::array<float, 6>& t, Engine::Vector2 p) {
    const auto [a, b, c, d, tx, ty] = t;
    const auto toP = detail::Columns({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {-p.x, -p.y, 0, 1}}});
    const auto frame = detail::Columns({{{a, c, 0, 0}, {b, d, 0, 0}, {0, 0, 0, 0}, {tx, -ty, 0, 1}}});
    const auto back = detail::Columns({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {p.x, p.y, 0, 1}}});
    return detail::Multiply(detail::Multiply(back, frame), toP);
}

void ShaderPropertyController::DrawFrame(int currentFrame) {
    // A sprite with fewer records than the movie has frames keeps what it showed; playback
    // goes on (rather than ending the step loop with the playing flag still set).
    if (currentFrame < 0 || static_cast<size_t>(currentFrame) >= frameEntities.size()) return;
    const FrameEntity& record = *frameEntities[static_cast<size_t>(currentFrame)];
    _alpha = record.alpha();
    if (record.has_transform()) {
        const auto& t = record.transform();
        _matrix32 = {t.a(), t.b(), t.c(), t.d(), t.tx(), t.ty()};
    } else {
        _matrix32 = {1, 0, 0, 1, 0, 0};
    }
    UpdateMatrix32();
}

Engine::Vector3 ShaderPropertyController::PosRelativeCanvas(const Engine::Canvas* canvas) const {
    const Engine::Vector3 world = transform()->position();
    if (!canvas) {
        Engine::Log::Error("Canvas is not found!", this);
        return world;
    }
    return canvas->transform()->InverseTransformPoint(world);
}

void ShaderPropertyController::UpdateMatrix32() {
    const Engine::Ref<Engine::Canvas> canvas = GetComponentInParent<Engine::Canvas>();
    const Engine::Vector3 p = PosRelativeCanvas(canvas.Get());
    if (!_image) _image = GetComponent<Engine::UI::Image>();
    if (!_image) return;
    // Only the image's own material takes the matrix: the canvas's shared default must not.
    if (auto material = _image->ownMaterial()) {
        Engine::Matrix4x4 matrix = CanvasMatrix(_matrix32, {p.x, p.y});
        // Built in the image's nearest canvas; a nested canvas is drawn in its root canvas's
        // space, so the matrix is handed on as it acts there.
        if (canvas && canvas->transform()->parent()) {
            if (auto root = canvas->rootCanvas(); root != canvas)
                matrix = detail::InSpaceOf(matrix, *canvas->transform(), *root->transform());
        }
        if (material->GetMatrix(detail::Matrix32Id()) != matrix) {
            material->SetMatrix(detail::Matrix32Id(), matrix);
            // What is drawn may be a copy that the chain made of the material (under masks,
            // with material effects): it takes the matrix on a rebuild.
            if (_image->materialForRendering() != material) _image->SetMaterialDirty();
        }
    }
    _image->SetColor({1, 1, 1, _alpha});
}

}  // namespace Svga
