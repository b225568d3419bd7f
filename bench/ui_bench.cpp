// The UI's software renderer against the same composites issued straight to pixman, and the cost
// of rebuilding marked graphics through their material chains.
//
// Render: a 1024x768 canvas of 200 images of 128x128 (eight textures with transparent parts),
// half of them through "Svga/Matrix" with a rotating, scaling matrix; the reference clears a
// picture of the same size and makes the same 200 pixman calls (the same source pictures,
// transforms, filters and boxes). The program prints the ratio (goal: at most 1.2).
// Rebuild: 1,000 marked graphics with two material modifiers each (one refilling a buffered
// copy of its material, one passing it on); the program prints the time per graphic.

#include <benchmark/benchmark.h>

#include <pixman.h>
#include "BenchSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Engine.h"

namespace {

using namespace Engine;

// Both renderers take their sizes from these constants, so a change here alters the two sides
// alike. Placements are taken modulo kWidth - kSide = 896 and kHeight - kSide = 640, which keeps
// each unrotated image wholly inside the picture.
constexpr int kWidth = 1024, kHeight = 768, kImages = 200, kSide = 128, kTextures = 8;
constexpr pixman_format_code_t kFormat = PIXMAN_a8r8g8b8;  // as the renderer keeps its pixels

// Fills a disc of alpha 230 on a fully transparent ground. No texel is opaque, so a renderer can't
// replace the blend by a plain copy.
Ref<Texture2D> MakeTexture(int index) {
    auto texture = Texture2D::Create(kSide, kSide, "Texture" + std::to_string(index));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            // The comparison is strict: at x = 0, y = 64 the distance squared is 4096, equal to
            // the radius squared, so that texel is transparent.
            const bool inside = dx * dx + dy * dy < (kSide / 2) * (kSide / 2);
            // Red wraps modulo 256: x = 127 in texture 7 gives 254 + 210 = 464, stored as 208.
            texture->SetPixel(x, y,
                              {static_cast<std::uint8_t>(x * 2 + index * 30), static_cast<std::uint8_t>(y * 2),
                               static_cast<std::uint8_t>(index * 25), static_cast<std::uint8_t>(inside ? 230 : 0)});
        }
    return texture;
}

struct Placement {
    // clang-format off
    int x, y;       // the image's top left corner in picture pixels
    bool matrix;    // drawn through "Svga/Matrix"
    // The linear part by rows, with y running up as on the canvas; DirectPixman converts it to
    // picture coordinates.
    double a, b, c, d;
    // clang-format on
};

// Depends on i alone, so both benchmarks get the same layout. For i = 11: x = 1067 % 896 = 171, y
// = 671 % 640 = 31, and the odd index selects the matrix.
Placement PlacementOf(int i) {
    Placement p{(i * 97) % (kWidth - kSide), (i * 61) % (kHeight - kSide), i % 2 == 1, 1, 0, 0, 1};
    if (p.matrix) {
        const double angle = 0.1 + 0.01 * i, scale = 1.1;
        p.a = scale * std::cos(angle), p.b = -scale * std::sin(angle);
        p.c = scale * std::sin(angle), p.d = scale * std::cos(angle);
    }
    return p;
}

// The frame matrix (a, b, c, d, tx 0, ty 0) about the canvas point (px, py).
Matrix4x4 FrameMatrix(const Placement& p, float px, float py) {
    Matrix4x4 m;
    m.At(0, 0) = static_cast<float>(p.a), m.At(0, 1) = static_cast<float>(p.b);
    m.At(1, 0) = static_cast<float>(p.c), m.At(1, 1) = static_cast<float>(p.d);
    m.At(2, 2) = 0;
    // Solves M * p + t = p for t, so the point (px, py) maps to itself and the image turns about
    // it.
    m.At(0, 3) = px - m.At(0, 0) * px - m.At(0, 1) * py;
    m.At(1, 3) = py - m.At(1, 0) * px - m.At(1, 1) * py;
    return m;
}

struct Scene {
    Ref<Canvas> canvas;
    std::vector<Ref<Texture2D>> textures;
};

Scene MakeScene() {
    Scene scene;
    auto go = GameObject::Create<RectTransform>("Canvas");
    scene.canvas = go->AddComponent<Canvas>();
    // With the pivot at the bottom left, canvas points run from (0, 0) up to (kWidth, kHeight),
    // which is the space the matrix's fixed point is given in below.
    scene.canvas->rectTransform()->SetPivot({0, 0});
    scene.canvas->rectTransform()->SetSizeDelta({kWidth, kHeight});
    for (int t = 0; t < kTextures; ++t) scene.textures.push_back(MakeTexture(t));
    for (int i = 0; i < kImages; ++i) {
        const Placement p = PlacementOf(i);
        auto child = GameObject::Create<RectTransform>("Image");
        child->transform()->SetParent(go->transform(), false);
        auto image = child->AddComponent<UI::Image>();
        auto* rt = image->rectTransform();
        // Anchors and pivot all sit at the top left, so the anchored position is the picture
        // position with y negated: y = 31 becomes -31.
        rt->SetAnchorMin({0, 1});
        rt->SetAnchorMax({0, 1});
        rt->SetPivot({0, 1});
        rt->SetSizeDelta({kSide, kSide});
        rt->SetAnchoredPosition({static_cast<float>(p.x), static_cast<float>(-p.y)});
        // kTextures is even, so odd images always take odd textures: textures 1, 3, 5 and 7 are
        // drawn only through the matrix.
        const auto& texture = scene.textures[static_cast<size_t>(i % kTextures)];
        image->SetSprite(
            Sprite::Create(texture, {0, 0, kSide, kSide}, {kSide / 2, kSide / 2}, 100, 0, SpriteMeshType::FullRect));
        if (p.matrix) {
            // Each of these images needs its own material, because the matrix is a material
            // property and differs from image to image.
            auto material = Material::Create(Shader::Find("Svga/Matrix"), "Svga");
            // The fixed point is the image's top left corner with y measured from the bottom:
            // picture y = 31 becomes 768 - 31 = 737.
            material->SetMatrix("_Matrix32",
                                FrameMatrix(p, static_cast<float>(p.x), static_cast<float>(kHeight - p.y)));
            image->SetMaterial(material);
        }
    }
    return scene;
}

void RendererCanvas(benchmark::State& state) {
    ResetForTests();
    Scene scene = MakeScene();
    // Renderer and target live across iterations, so whatever they keep from one frame is there
    // for the next; building the scene is outside the timed loop.
    SoftwareRenderer renderer;
    RenderTarget target;
    for (auto _ : state) {
        renderer.Render(*scene.canvas, target);
        benchmark::DoNotOptimize(target.pixels().data());
    }
    ResetForTests();
}

struct ImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, ImageDeleter>;

// One composite as the renderer issues it for an image.
struct Call {
    // Borrowed from the sources vector in DirectPixman, which must outlive the calls.
    pixman_image_t* source;
    bool transformed;
    // Maps picture pixels to texels, the direction pixman wants; left zeroed and unread when
    // transformed is false.
    pixman_transform_t transform;
    int x0, y0, width, height;
};

// Premultiplied sources, transforms and boxes are worked out before the loop, so the timed part is
// only the clear, the wrapping of the destination and the composites.
void DirectPixman(benchmark::State& state) {
    ResetForTests();
    // pixman does not take ownership of these buffers. They are declared before the images so that
    // they are destroyed after them, and growth of the outer vector moves the inner ones without
    // moving their pixels.
    std::vector<std::vector<std::uint32_t>> pixels;
    std::vector<PixmanImage> sources;
    for (int t = 0; t < kTextures; ++t) {
        auto texture = MakeTexture(t);
        const Image& image = texture->image();
        std::vector<std::uint32_t> premultiplied(static_cast<size_t>(kSide) * kSide);
        for (size_t i = 0; i < premultiplied.size(); ++i) {
            const std::uint8_t* p = &image.rgba[i * 4];
            // pixman expects premultiplied colour. Adding 127 rounds to nearest: c = 3 with alpha
            // 230 gives 817 / 255 = 3, where plain division would give 2.
            auto pm = [a = p[3]](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
            premultiplied[i] = static_cast<std::uint32_t>(p[3]) << 24 | pm(p[0]) << 16 | pm(p[1]) << 8 | pm(p[2]);
        }
        pixels.push_back(std::move(premultiplied));
        sources.emplace_back(pixman_image_create_bits(kFormat, kSide, kSide, pixels.back().data(), kSide * 4));
    }
    std::vector<Call> calls;
    for (int i = 0; i < kImages; ++i) {
        const Placement p = PlacementOf(i);
        Call call{sources[static_cast<size_t>(i % kTextures)].get(), p.matrix, {}, p.x, p.y, kSide, kSide};
        if (p.matrix) {
            // Picture y runs down, so the frame's rotation flips sign off the diagonal; the
            // corner (x, y) stays put. Texel = inverse(linear) * (pixel - corner).
            const double a = p.a, b = -p.b, c = -p.c, d = p.d, det = a * d - b * c;
            const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
            pixman_transform_init_identity(&call.transform);
            call.transform.matrix[0][0] = pixman_double_to_fixed(ia);
            call.transform.matrix[0][1] = pixman_double_to_fixed(ib);
            // The offset makes the corner (p.x, p.y) land on texel (0, 0).
            call.transform.matrix[0][2] = pixman_double_to_fixed(-(ia * p.x + ib * p.y));
            call.transform.matrix[1][0] = pixman_double_to_fixed(ic);
            call.transform.matrix[1][1] = pixman_double_to_fixed(id);
            call.transform.matrix[1][2] = pixman_double_to_fixed(-(ic * p.x + id * p.y));
            // The corner is already in the bounds, so the loop adds only the other three, each as
            // a texel offset (u, v) carried through the forward matrix.
            double minX = p.x, maxX = p.x, minY = p.y, maxY = p.y;
            for (auto [u, v] : {std::pair{kSide, 0}, std::pair{0, kSide}, std::pair{kSide, kSide}}) {
                const double x = p.x + a * u + b * v, y = p.y + c * u + d * v;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            // Rounding outward keeps partly covered pixels. Image 1 at (97, 61) spans x 97 to
            // 252.4 and y 45.5 to 200.9, giving a box at (97, 45) of 156x156. Width and height are
            // taken from the clamped origin, so a box cut at the left or top edge shrinks
            // accordingly.
            call.x0 = std::max(0, static_cast<int>(std::floor(minX)));
            call.y0 = std::max(0, static_cast<int>(std::floor(minY)));
            call.width = std::min(kWidth, static_cast<int>(std::ceil(maxX))) - call.x0;
            call.height = std::min(kHeight, static_cast<int>(std::ceil(maxY))) - call.y0;
        }
        calls.push_back(call);
    }
    std::vector<std::uint32_t> picture(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        // Blending reads the destination, so each iteration must start from the same transparent
        // picture.
        std::fill(picture.begin(), picture.end(), 0u);
        PixmanImage dest(pixman_image_create_bits(kFormat, kWidth, kHeight, picture.data(), kWidth * 4));
        for (auto& call : calls) {
            if (call.transformed) {
                // Each source serves 25 calls and keeps its settings between them, so every call
                // sets transform, filter and repeat again.
                pixman_image_set_transform(call.source, &call.transform);
                pixman_image_set_filter(call.source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
                // Texels outside the source read as transparent, so the parts of the bounding box
                // outside the rotated image leave the picture unchanged.
                pixman_image_set_repeat(call.source, PIXMAN_REPEAT_NONE);
                // The source origin equals the destination origin because the transform takes
                // picture coordinates; passing 0, 0 would shift the image.
                pixman_image_composite32(PIXMAN_OP_OVER, call.source, nullptr, dest.get(), call.x0, call.y0, 0, 0,
                                         call.x0, call.y0, call.width, call.height);
            } else {
                pixman_image_set_transform(call.source, nullptr);
                pixman_image_set_filter(call.source, PIXMAN_FILTER_NEAREST, nullptr, 0);
                pixman_image_set_repeat(call.source, PIXMAN_REPEAT_PAD);
                pixman_image_composite32(PIXMAN_OP_OVER, call.source, nullptr, dest.get(), 0, 0, 0, 0, call.x0, call.y0,
                                         call.width, call.height);
            }
        }
        benchmark::DoNotOptimize(picture.data());
    }
    ResetForTests();
}

// Refills a buffered copy of the incoming material and sets one value in it.
class BufferedCopy : public Behaviour, public UI::IMaterialModifier {
public:
    Ref<Material> GetModifiedMaterial(const Ref<Material>& base) override {
        if (!base) return base;
        // The shader is fixed when the buffer is created, so another base needs a new buffer; with
        // the same base the old one is refilled, and callers get the same material object again.
        if (!_buffer || _source != base) {
            DestroyImmediate(_buffer);
            _buffer = Material::Create(base->shader(), base->name() + " OVERRIDE");
            _source = base;
        }
        // The copy must come before the colour is set, or it would overwrite the override. Copying
        // on every call also picks up changes made to the base.
        _buffer->CopyPropertiesFromMaterial(*base);
        _buffer->SetColor(kColor, Color(1, 0.5f, 0.5f, 1));
        return _buffer;
    }

private:
    inline static const int kColor = PropertyToID("_Color");
    Ref<Material> _buffer, _source;
};

class PassOn : public Behaviour, public UI::IMaterialModifier {
public:
    Ref<Material> GetModifiedMaterial(const Ref<Material>& base) override { return base; }
};

constexpr int kRebuilt = 1000;

// Shares its name with the engine function it times, so calls to that one need the UI qualifier.
void RebuildMarkedGraphics(benchmark::State& state) {
    ResetForTests();
    auto go = GameObject::Create<RectTransform>("Canvas");
    go->AddComponent<Canvas>();
    std::vector<Ref<UI::Image>> images;
    for (int i = 0; i < kRebuilt; ++i) {
        auto child = GameObject::Create<RectTransform>("Image");
        child->transform()->SetParent(go->transform(), false);
        images.push_back(child->AddComponent<UI::Image>());
        child->AddComponent<BufferedCopy>();
        child->AddComponent<PassOn>();
    }
    // Handles the marks left by construction before timing starts, so the loop measures repeated
    // rebuilds. Marking the graphics is inside the timed part.
    UI::RebuildMarkedGraphics();
    for (auto _ : state) {
        for (auto& image : images) image->SetMaterialDirty();
        UI::RebuildMarkedGraphics();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRebuilt);
    ResetForTests();
}

// The registered names are the function names, and main looks the results up by them; renaming a
// function means changing the string there too.
BENCHMARK(RendererCanvas)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DirectPixman)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(RebuildMarkedGraphics)->Unit(benchmark::kMicrosecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    return BenchSupport::RunAndReport(argc, argv, [](const BenchSupport::Times& t) {
        BenchSupport::PrintRatio(t, "RendererCanvas", "DirectPixman",
                                 "canvas " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " of " +
                                     std::to_string(kImages) + " images " + std::to_string(kSide) + "x" +
                                     std::to_string(kSide) + " (half through Svga/Matrix) against direct pixman",
                                 1.2);
        // A run filtered to other benchmarks has no such entry and skips the line. Times are in
        // seconds per iteration: 0.0005 s * 1e6 / 1000 graphics prints 0.500 us.
        if (auto rebuild = t.find("RebuildMarkedGraphics"); rebuild != t.end())
            std::printf("rebuild of %d marked graphics with two modifiers each: %.3f us per graphic\n", kRebuilt,
                        rebuild->second * 1e6 / kRebuilt);
    });
}
