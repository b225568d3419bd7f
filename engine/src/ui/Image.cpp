/*
 * Picks the texture an image draws and the part of it to show, from the sprite when there is one.
 */
#include "engine/ui/Image.h"

namespace Engine::UI {

Ref<Texture2D> Image::mainTexture() const {
    if (_sprite) return _sprite->texture();
    if (auto m = material()) return RefCast<Texture2D>(m->GetTexture("_MainTex"));
    return {};
}

Rect Image::uvRect() const {
    if (!_sprite) return Graphic::uvRect();
    const Texture2D* texture = _sprite->texture().Get();
    // Guards the divisions below against a zero-sized texture.
    if (!texture || texture->width() == 0 || texture->height() == 0) return Graphic::uvRect();
    const Rect r = _sprite->rect();
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    // In a texture 128 wide, x 64 and width 32 become 0.5 and 0.25.
    return {r.x / w, r.y / h, r.width / w, r.height / h};
}

}  // namespace Engine::UI
