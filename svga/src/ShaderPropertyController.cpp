#include "svga/ShaderPropertyController.h"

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

Engine::Vector3 ShaderPropertyController::PosRelativeCanvas() const {
    const Engine::Vector3 world = transform()->position();
    auto canvas = GetComponentInParent<Engine::Canvas>();
    if (!canvas) {
        Engine::Log::Error("Canvas is not found!", this);
        return world;
    }
    return canvas->transform()->InverseTransformPoint(world);
}

void ShaderPropertyController::UpdateMatrix32() {
    const Engine::Vector3 p = PosRelativeCanvas();
    if (!_image) _image = GetComponent<Engine::UI::Image>();
    if (!_image) return;
    // Only the image's own material takes the matrix: the canvas's shared default must not.
    if (auto material = _image->ownMaterial()) material->SetMatrix(detail::Matrix32Id(), CanvasMatrix(_matrix32, {p.x, p.y}));
    _image->SetColor({1, 1, 1, _alpha});
}

}  // namespace Svga
