#pragma once
// A UI image: a sprite stretched over the graphic's rectangle, tinted by the colour; without a
// sprite, a quad of the colour (or of the material's "_MainTex" when that holds a 2D texture).
// Main thread only.

#include "engine/assets/Assets.h"
#include "engine/ui/Graphic.h"

namespace Engine::UI {

class Image : public Graphic {
public:
    Image() = default;

    Ref<Sprite> sprite() const { return _sprite; }
    void SetSprite(const Ref<Sprite>& sprite) { _sprite = sprite; }

    // The sprite's texture; without a sprite, the material's "_MainTex" when it is a 2D
    // texture, else none.
    Ref<Texture2D> mainTexture() const override;
    // The sprite's rectangle in fractions of its texture.
    Rect uvRect() const override;

private:
    Ref<Sprite> _sprite;
};

}  // namespace Engine::UI
