#include "engine/render/SoftwareRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <pixman.h>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/UIShaders.h"
#include "render/Pixels.h"

namespace Engine {

namespace {

using detail::kPixelFormat;

struct ImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, ImageDeleter>;

PixmanImage Wrap(std::uint32_t* pixels, int width, int height, int stridePixels) {
    return PixmanImage(pixman_image_create_bits(kPixelFormat, width, height, pixels, stridePixels * 4));
}

// A premultiplied solid colour; component alpha multiplies each channel by its own value.
PixmanImage Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const pixman_color_t color{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                               static_cast<uint16_t>(b * 257), static_cast<uint16_t>(a * 257)};
    return PixmanImage(pixman_image_create_solid_fill(&color));
}

class Region {
public:
    Region() { pixman_region32_init(&_r); }
    ~Region() { pixman_region32_fini(&_r); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    pixman_region32_t* get() { return &_r; }

private:
    pixman_region32_t _r;
};

struct Point {
    double x = 0, y = 0;
};

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
};

// A quad in picture pixels: its lower left corner and the edges to its lower right and upper
// left corners.
struct Quad {
    Point origin, u, v;
    Point Corner(int i) const {
        switch (i) {
            case 0: return origin;
            case 1: return {origin.x + v.x, origin.y + v.y};
            case 2: return {origin.x + u.x + v.x, origin.y + u.y + v.y};
            default: return {origin.x + u.x, origin.y + u.y};
        }
    }
    bool Aligned() const {
        constexpr double eps = 1e-9;
        return (std::abs(u.y) < eps && std::abs(v.x) < eps) || (std::abs(u.x) < eps && std::abs(v.y) < eps);
    }
};

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// A coordinate as a whole pixel, clamped first to just outside a picture of that extent: a
// movie's values can lie far past any int.
int PixelOf(double v, int extent) { return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(extent) + 1)); }

// The pixels a quad covers: for an aligned quad those whose centres lie inside it, for another
// its bounding box; clipped to the picture.
Box Cover(const Quad& q, int width, int height) {
    double minX = q.origin.x, maxX = minX, minY = q.origin.y, maxY = minY;
    for (int i = 1; i < 4; ++i) {
        const Point p = q.Corner(i);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    Box b;
    if (q.Aligned()) {
        b = {PixelOf(std::ceil(minX - 0.5), width), PixelOf(std::ceil(minY - 0.5), height),
             PixelOf(std::ceil(maxX - 0.5), width), PixelOf(std::ceil(maxY - 0.5), height)};
    } else {
        b = {PixelOf(std::floor(minX), width), PixelOf(std::floor(minY), height), PixelOf(std::ceil(maxX), width),
             PixelOf(std::ceil(maxY), height)};
    }
    b.x0 = std::clamp(b.x0, 0, width), b.x1 = std::clamp(b.x1, 0, width);
    b.y0 = std::clamp(b.y0, 0, height), b.y1 = std::clamp(b.y1, 0, height);
    return b;
}

bool Integral(double v) { return std::abs(v - std::round(v)) < 1e-6; }

pixman_fixed_t Fixed(double v) { return pixman_double_to_fixed(v); }

// Whether pixman's 16.16 fixed point holds the value.
bool FitsFixed(double v) { return std::abs(v) < 32767.0; }

// The quad as a convex polygon clipped to the picture and a pixel around it, so that its
// corners fit pixman's fixed point whatever the quad's size; none when nothing is left.
std::vector<Point> ClippedPolygon(const Quad& q, int width, int height) {
    std::vector<Point> polygon = {q.Corner(0), q.Corner(1), q.Corner(2), q.Corner(3)};
    const double lo = -1, hiX = width + 1.0, hiY = height + 1.0;
    // Each edge of the clip box in turn: keep the part of the polygon on its inner side.
    auto clip = [&polygon](auto inside, auto cross) {
        std::vector<Point> out;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cross(a, b));
        }
        polygon = std::move(out);
    };
    auto atX = [](double x) {
        return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    clip([lo](Point p) { return p.x >= lo; }, atX(lo));
    clip([hiX](Point p) { return p.x <= hiX; }, atX(hiX));
    clip([lo](Point p) { return p.y >= lo; }, atY(lo));
    clip([hiY](Point p) { return p.y <= hiY; }, atY(hiY));
    if (polygon.size() < 3) polygon.clear();
    return polygon;
}

const int kColorId = PropertyToID("_Color");
const int kStencilId = PropertyToID("_Stencil");
const int kMatrixId = PropertyToID("_Matrix32");

// A premultiplied copy of a texture's pixels, kept while the texture lives and is unchanged.
struct TextureCopy {
    Ref<Texture2D> texture;
    std::uint64_t revision = 0;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    PixmanImage image;
};

}  // namespace

struct SoftwareRenderer::Impl {
    std::unordered_map<InstanceId, TextureCopy> textures;
    std::vector<std::unique_ptr<Region>> masks;  // the masks above the object being drawn
    std::vector<std::uint32_t> scratch;
    // Per render.
    RenderTarget* target = nullptr;
    pixman_image_t* dest = nullptr;
    const Transform* canvas = nullptr;
    Rect canvasRect;

    TextureCopy* CopyOf(Texture2D& texture);
    bool QuadOf(const UI::Graphic& g, const Material& m, Quad& quad) const;
    void Draw(const UI::Graphic& g);
    void DrawQuad(const Quad& quad, const UI::Graphic& g, const Material& m);
    void PushMask(const UI::Graphic& g);
    void Walk(Transform* t);
    void DropLostTextures();
};

TextureCopy* SoftwareRenderer::Impl::CopyOf(Texture2D& texture) {
    TextureCopy& copy = textures[texture.instanceId()];
    if (copy.image && copy.revision == texture.revision()) return &copy;
    const Image& image = texture.image();
    copy.texture = Ref<Texture2D>(&texture);
    copy.revision = texture.revision();
    copy.width = image.width;
    copy.height = image.height;
    copy.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < copy.pixels.size(); ++i) {
        const std::uint8_t* p = &image.rgba[i * 4];
        copy.pixels[i] = detail::Premultiply(p[0], p[1], p[2], p[3]);
    }
    copy.image = Wrap(copy.pixels.data(), copy.width, copy.height, copy.width);
    return &copy;
}

void SoftwareRenderer::Impl::DropLostTextures() {
    std::erase_if(textures, [](const auto& entry) { return !entry.second.texture; });
}

bool SoftwareRenderer::Impl::QuadOf(const UI::Graphic& g, const Material& m, Quad& quad) const {
    const RectTransform* rt = g.rectTransform();
    if (!rt) return false;
    const auto world = rt->GetWorldCorners();
    const Shader* shader = m.shader().Get();
    const bool matrix = shader && shader->name() == UIShaders::kSvgaMatrix;
    const Matrix4x4 r = matrix ? m.GetMatrix(kMatrixId) : Matrix4x4{};
    Point p[4];
    for (int i : {0, 1, 3}) {
        Vector3 c = canvas->InverseTransformPoint(world[static_cast<size_t>(i)]);
        if (matrix) {
            c = {r.At(0, 0) * c.x + r.At(0, 1) * c.y + r.At(0, 2) * c.z + r.At(0, 3),
                 r.At(1, 0) * c.x + r.At(1, 1) * c.y + r.At(1, 2) * c.z + r.At(1, 3), 0};
        }
        p[i] = {static_cast<double>(c.x) - canvasRect.x,
                static_cast<double>(canvasRect.y) + canvasRect.height - static_cast<double>(c.y)};
    }
    // A movie's NaN or infinity leaves no quad to draw.
    for (int i : {0, 1, 3})
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
    quad.origin = p[0];
    quad.u = {p[3].x - p[0].x, p[3].y - p[0].y};
    quad.v = {p[1].x - p[0].x, p[1].y - p[0].y};
    return std::isfinite(quad.u.x + quad.u.y + quad.v.x + quad.v.y);
}

void SoftwareRenderer::Impl::Draw(const UI::Graphic& g) {
    Ref<Material> material = g.materialForRendering();
    if (!material) return;
    const int stencil = material->GetInt(kStencilId);
    if (stencil > static_cast<int>(masks.size())) return;  // the stencil never matches here
    Quad quad;
    if (!QuadOf(g, *material, quad)) return;
    if (stencil > 0) pixman_image_set_clip_region32(dest, masks[static_cast<size_t>(stencil - 1)]->get());
    DrawQuad(quad, g, *material);
    if (stencil > 0) pixman_image_set_clip_region32(dest, nullptr);
}

void SoftwareRenderer::Impl::DrawQuad(const Quad& quad, const UI::Graphic& g, const Material& m) {
    Color tint = g.color();
    if (m.HasColor(kColorId)) {
        const Color c = m.GetColor(kColorId);
        tint = {tint.r * c.r, tint.g * c.g, tint.b * c.b, tint.a * c.a};
    }
    const std::uint8_t r = detail::ToByte(tint.r), gr = detail::ToByte(tint.g), b = detail::ToByte(tint.b),
                       a = detail::ToByte(tint.a);
    if (a == 0) return;
    const Box box = Cover(quad, target->width(), target->height());
    if (box.Empty()) return;
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const bool aligned = quad.Aligned();

    Ref<Texture2D> texture = g.mainTexture();
    if (!texture) {
        PixmanImage solid =
            Solid(detail::Premultiplied(r, a), detail::Premultiplied(gr, a), detail::Premultiplied(b, a), a);
        if (aligned) {
            pixman_image_composite32(PIXMAN_OP_OVER, solid.get(), nullptr, dest, 0, 0, 0, 0, box.x0, box.y0, w, h);
            return;
        }
        auto fixed = [](Point p) { return pixman_point_fixed_t{Fixed(p.x), Fixed(p.y)}; };
        const std::vector<Point> polygon = ClippedPolygon(quad, target->width(), target->height());
        std::vector<pixman_triangle_t> triangles;
        for (size_t i = 2; i < polygon.size(); ++i)
            triangles.push_back({fixed(polygon[0]), fixed(polygon[i - 1]), fixed(polygon[i])});
        if (!triangles.empty())
            pixman_composite_triangles(PIXMAN_OP_OVER, solid.get(), dest, PIXMAN_a8, 0, 0, 0, 0,
                                       static_cast<int>(triangles.size()), triangles.data());
        return;
    }

    TextureCopy* copy = CopyOf(*texture);
    if (copy->width == 0 || copy->height == 0) return;
    // The sprite's rectangle of the texture, in texels from the top left.
    const Rect uv = g.uvRect();
    const int sx = std::clamp(static_cast<int>(std::lround(uv.x * copy->width)), 0, copy->width);
    const int sw = std::clamp(static_cast<int>(std::lround(uv.width * copy->width)), 0, copy->width - sx);
    const int sBottom = std::clamp(static_cast<int>(std::lround(uv.y * copy->height)), 0, copy->height);
    const int sh = std::clamp(static_cast<int>(std::lround(uv.height * copy->height)), 0, copy->height - sBottom);
    if (sw == 0 || sh == 0) return;
    const int sy = copy->height - sBottom - sh;
    PixmanImage part;
    pixman_image_t* source = copy->image.get();
    if (sx != 0 || sy != 0 || sw != copy->width || sh != copy->height) {
        part = Wrap(copy->pixels.data() + static_cast<size_t>(sy) * copy->width + sx, sw, sh, copy->width);
        source = part.get();
    }

    // Picture pixel to texel: the inverse of the quad's edges, then the unit square onto the
    // sprite (u across, v up, texel rows down).
    const double det = quad.u.x * quad.v.y - quad.u.y * quad.v.x;
    if (std::abs(det) < 1e-12) return;
    const Affine toUnit{quad.v.y / det, -quad.v.x / det, 0, -quad.u.y / det, quad.u.x / det, 0};
    Affine map{toUnit.a * sw, toUnit.b * sw, 0, -toUnit.d * sh, -toUnit.e * sh, 0};
    // Taken from the box's corner rather than the picture's, so that the offsets stay near the
    // sprite's texels however far the quad reaches.
    map.c = -(map.a * (quad.origin.x - box.x0) + map.b * (quad.origin.y - box.y0));
    map.f = sh - (map.d * (quad.origin.x - box.x0) + map.e * (quad.origin.y - box.y0));
    // A quad so small that a pixel spans tens of thousands of its texels shows nothing of them.
    if (!FitsFixed(map.a) || !FitsFixed(map.b) || !FitsFixed(map.c) || !FitsFixed(map.d) || !FitsFixed(map.e) ||
        !FitsFixed(map.f))
        return;

    int srcX = 0, srcY = 0;
    constexpr double eps = 1e-9;
    if (std::abs(map.a - 1) < eps && std::abs(map.b) < eps && std::abs(map.d) < eps && std::abs(map.e - 1) < eps &&
        Integral(map.c) && Integral(map.f)) {
        // A whole-pixel move: straight copies, no filtering.
        pixman_image_set_transform(source, nullptr);
        pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
        srcX = static_cast<int>(std::lround(map.c));
        srcY = static_cast<int>(std::lround(map.f));
    } else {
        pixman_transform_t t;
        pixman_transform_init_identity(&t);
        t.matrix[0][0] = Fixed(map.a), t.matrix[0][1] = Fixed(map.b), t.matrix[0][2] = Fixed(map.c);
        t.matrix[1][0] = Fixed(map.d), t.matrix[1][1] = Fixed(map.e), t.matrix[1][2] = Fixed(map.f);
        pixman_image_set_transform(source, &t);
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Aligned quads clamp at the sprite's edges and cover whole pixels; others fade out.
    pixman_image_set_repeat(source, aligned ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);

    if (r == 255 && gr == 255 && b == 255) {
        PixmanImage alpha = a < 255 ? Solid(0, 0, 0, a) : PixmanImage();
        pixman_image_composite32(PIXMAN_OP_OVER, source, alpha.get(), dest, srcX, srcY, 0, 0, box.x0, box.y0, w, h);
        return;
    }
    // A coloured tint: each channel times its own value, in a scratch picture, then over.
    scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    PixmanImage tinted = Wrap(scratch.data(), w, h, w);
    PixmanImage byChannel =
        Solid(detail::Premultiplied(r, a), detail::Premultiplied(gr, a), detail::Premultiplied(b, a), a);
    pixman_image_set_component_alpha(byChannel.get(), 1);
    pixman_image_composite32(PIXMAN_OP_SRC, source, byChannel.get(), tinted.get(), srcX, srcY, 0, 0, 0, 0, w, h);
    pixman_image_composite32(PIXMAN_OP_OVER, tinted.get(), nullptr, dest, 0, 0, 0, 0, box.x0, box.y0, w, h);
}

void SoftwareRenderer::Impl::PushMask(const UI::Graphic& g) {
    auto region = std::make_unique<Region>();
    Ref<Material> material = g.materialForRendering();
    Quad quad;
    if (material && QuadOf(g, *material, quad)) {
        const Box box = Cover(quad, target->width(), target->height());
        if (!box.Empty())
            pixman_region32_init_rect(region->get(), box.x0, box.y0, static_cast<unsigned>(box.x1 - box.x0),
                                      static_cast<unsigned>(box.y1 - box.y0));
    }
    if (!masks.empty()) pixman_region32_intersect(region->get(), region->get(), masks.back()->get());
    masks.push_back(std::move(region));
}

void SoftwareRenderer::Impl::Walk(Transform* t) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    Ref<UI::Mask> mask = go->GetComponent<UI::Mask>();
    const bool masking = mask && mask->MaskEnabled();
    for (Component* c : go->components()) {
        auto* g = dynamic_cast<UI::Graphic*>(c);
        if (!g || !g->isActiveAndEnabled()) continue;
        if (masking && !mask->showMaskGraphic() && mask->graphic() == g) continue;
        Draw(*g);
    }
    if (masking) PushMask(*mask->graphic());
    for (Transform* child : t->children()) Walk(child);
    if (masking) masks.pop_back();
}

SoftwareRenderer::SoftwareRenderer() : _impl(std::make_unique<Impl>()) {}
SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::Render(const Canvas& canvas, RenderTarget& target, Color background) {
    UI::RebuildMarkedGraphics();
    const RectTransform* rt = canvas.rectTransform();
    const Rect rect = rt ? rt->rect() : Rect{};
    // A size that is not a number, or past any picture, makes no picture of gigapixels.
    auto side = [](float v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0f, 1e6f))) : 0; };
    target.Resize(side(rect.width), side(rect.height));
    target.Clear(background);
    if (target.width() == 0 || target.height() == 0) return;
    PixmanImage dest = Wrap(target.pixels().data(), target.width(), target.height(), target.width());
    Impl& s = *_impl;
    s.target = &target;
    s.dest = dest.get();
    s.canvas = canvas.transform();
    s.canvasRect = rect;
    s.masks.clear();
    s.Walk(canvas.transform());
    s.dest = nullptr;
    s.target = nullptr;
    s.DropLostTextures();
}

Image SoftwareRenderer::Render(const Canvas& canvas, Color background) {
    RenderTarget target;
    Render(canvas, target, background);
    return target.ToImage();
}

}  // namespace Engine
