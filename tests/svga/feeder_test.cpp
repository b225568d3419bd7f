// The transform feeder: the matrix "_Matrix32" around the image's corner in canvas space, the
// colour, and an image outside any canvas.

#include <gtest/gtest.h>

#include "SvgaPlayerFixture.h"
#include "engine/services/Log.h"

using namespace SvgaTests;

namespace {

// R as written out: the rows (a, b, 0, tx + px - a px - b py), (c, d, 0, py - ty - c px - d py),
// (0, 0, 0, 0), (0, 0, 0, 1).
Engine::Matrix4x4 Expected(const TestSupport::Affine& t, float px, float py) {
    Engine::Matrix4x4 r;
    const float rows[4][4] = {{t.a, t.b, 0, t.tx + px - t.a * px - t.b * py},
                              {t.c, t.d, 0, py - t.ty - t.c * px - t.d * py},
                              {0, 0, 0, 0},
                              {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.At(i, j) = rows[i][j];
    return r;
}

Engine::Vector3 Apply(const Engine::Matrix4x4& m, Engine::Vector3 q) {
    return {m.At(0, 0) * q.x + m.At(0, 1) * q.y + m.At(0, 2) * q.z + m.At(0, 3),
            m.At(1, 0) * q.x + m.At(1, 1) * q.y + m.At(1, 2) * q.z + m.At(1, 3),
            m.At(2, 0) * q.x + m.At(2, 1) * q.y + m.At(2, 2) * q.z + m.At(2, 3)};
}

struct MatrixCase {
    const char* name;
    bool hasTransform;
    TestSupport::Affine t;
    // Where a point 3 right of and 5 below the image's corner goes, relative to the corner.
    Engine::Vector2 moved;
};

const MatrixCase matrixCases[] = {
    {"no transform: every point stays", false, {}, {3, -5}},
    {"a = d = 2: doubles about the corner", true, {2, 0, 0, 2, 0, 0}, {6, -10}},
    {"ty = 10: y decreases by 10", true, {1, 0, 0, 1, 0, 10}, {3, -15}},
    {"b = 1: x grows by y - py", true, {1, 1, 0, 1, 0, 0}, {3 - 5, -5}},
    {"c = 1: y grows by x - px", true, {1, 0, 1, 1, 0, 0}, {3, -5 + 3}},
    {"tx = 7: x grows by 7", true, {1, 0, 0, 1, 7, 0}, {10, -5}},
};

}  // namespace

TEST_F(PlayerTest, TheFrameTransformActsAboutTheImageCornerInCanvasSpace) {
    // The player off the canvas centre, so that the corner is not the origin.
    auto* rect = static_cast<Engine::RectTransform*>(playerObject->transform());
    rect->SetAnchoredPosition({30, -20});
    for (const auto& c : matrixCases) {
        SCOPED_TRACE(c.name);
        auto movie = TestSupport::MakeMovie(100, 80, 25, 1);
        TestSupport::AddImage(movie, "a", TestSupport::SolidImage(10, 6, {0, 0, 255, 255}));
        TestSupport::AddFrame(TestSupport::AddSprite(movie, "a"), 0.5f, c.hasTransform ? &c.t : nullptr);
        Load(movie);
        player->subSprites()[0]->DrawFrame(0);

        // The player is 100 by 80 about its centre at (30, -20): its top-left corner is (-20, 20).
        const Engine::Vector3 corner = canvas->transform()->InverseTransformPoint(ImageOf(0)->transform()->position());
        ASSERT_EQ(corner, (Engine::Vector3{-20, 20, 0}));
        const auto m = ImageOf(0)->ownMaterial()->GetMatrix("_Matrix32");
        EXPECT_EQ(m, Expected(c.hasTransform ? c.t : TestSupport::Affine{}, corner.x, corner.y));
        const auto q = Apply(m, {corner.x + 3, corner.y - 5, 9});
        EXPECT_FLOAT_EQ(q.x - corner.x, c.moved.x);
        EXPECT_FLOAT_EQ(q.y - corner.y, c.moved.y);
        EXPECT_EQ(q.z, 0);  // flattened
        EXPECT_EQ(ImageOf(0)->color(), (Engine::Color{1, 1, 1, 0.5f}));
        // The template keeps its own matrix.
        EXPECT_EQ(player->m->GetMatrix("_Matrix32"), Engine::Matrix4x4::Identity());
    }
}

TEST_F(PlayerTest, CanvasMatrixIsTheProductOfTheThreeMatrices) {
    const std::array<float, 6> t = {0.5f, -0.25f, 0.75f, 1.5f, 12, -3};
    const auto r = Svga::ShaderPropertyController::CanvasMatrix(t, {4, -8});
    EXPECT_EQ(r, Expected({0.5f, -0.25f, 0.75f, 1.5f, 12, -3}, 4, -8));
}

TEST_F(PlayerTest, AnImageOutsideAnyCanvasLogsAtEveryStep) {
    Engine::ScopedLogCapture log;
    auto loose = Engine::GameObject::Create<Engine::RectTransform>("Loose");
    loose->transform()->SetPosition({50, 60, 0});
    auto p = loose->AddComponent<Svga::SvgaPlayer>();
    p->m = player->m;
    auto movie = TestSupport::MakeMovie(100, 80, 25, 3);
    TestSupport::AddImage(movie, "a", TestSupport::SolidImage(4, 4, {9, 9, 9, 255}));
    for (int s = 0; s < 2; ++s) {
        auto* sprite = TestSupport::AddSprite(movie, "a");
        for (int k = 0; k < 3; ++k) TestSupport::AddFrame(sprite, 1, TestSupport::Affine{2, 0, 0, 2, 0, 0});
    }
    p->LoadSvgaFileData(MovieStream(movie));
    p->Play(0);
    Engine::StepFrames(2, Step);
    // Three steps of two sprites.
    EXPECT_EQ(log->Texts(Engine::LogLevel::Error), std::vector<std::string>(6, "Canvas is not found!"));
    // Built around the world position of the corner: 50 - 50 and 60 + 40.
    auto image = p->subSprites()[0]->GetComponent<Engine::UI::Image>();
    EXPECT_EQ(image->transform()->position(), (Engine::Vector3{0, 100, 0}));
    EXPECT_EQ(image->ownMaterial()->GetMatrix("_Matrix32"), Expected({2, 0, 0, 2, 0, 0}, 0, 100));
}
