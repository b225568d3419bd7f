// "tarvex svga", run as a program of its own on movies the tests write.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "SvgaMovieWriter.h"
#include "TestSupport.h"
#include "ToolRun.h"

namespace {

struct SvgaTool : ::testing::Test {
    TestSupport::TempDir dir;

    ToolRun::Output Run(const std::vector<std::string>& args) { return ToolRun::Run(args, dir / "stderr.txt"); }

    std::string WriteMovie(const std::string& name, const Svga::MovieEntity& movie) {
        TestSupport::WriteFile(dir / name, TestSupport::WriteMovieFile(movie));
        return dir / name;
    }

    static Svga::MovieEntity TwoSpriteMovie() {
        auto movie = TestSupport::MakeMovie(64, 48, 30, 3);
        TestSupport::AddImage(movie, "red", TestSupport::SolidImage(8, 4, {255, 0, 0, 255}));
        for (int s = 0; s < 2; ++s) {
            auto* sprite = TestSupport::AddSprite(movie, "red");
            for (int f = 0; f < 3; ++f) TestSupport::AddFrame(sprite, 1, TestSupport::Affine{});
        }
        auto* audio = movie.add_audios();
        audio->set_audiokey("boom");
        audio->set_endframe(2);
        audio->set_totaltime(80);
        return movie;
    }
};

}  // namespace

TEST_F(SvgaTool, InfoPrintsTheMovieAsTextAndJson) {
    const std::string file = WriteMovie("m.svga", TwoSpriteMovie());
    auto text = Run({"svga", "info", file});
    ASSERT_EQ(text.status, 0) << text.errors;
    const std::vector<std::string> expected = {
        file + ": version \"2.0\"",
        "stage 64 x 48, 30 fps, 3 frames",
        "images: 1",
        "  red: " + std::to_string(TwoSpriteMovie().images().at("red").size()) + " bytes, PNG 8 x 4",
        "sprites: 2",
        "  red: 3 frame records",
        "  red: 3 frame records",
        "audios: 1",
        "  boom: frames 0 to 2, start 0 ms, total 80 ms",
    };
    EXPECT_EQ(text.lines, expected);

    auto json = Run({"svga", "info", file, "--json"});
    ASSERT_EQ(json.status, 0) << json.errors;
    ASSERT_EQ(json.lines.size(), 1u);
    auto info = nlohmann::json::parse(json.lines[0]);
    EXPECT_EQ(info["params"]["frames"], 3);
    EXPECT_EQ(info["params"]["viewBoxWidth"], 64.0);
    EXPECT_EQ(info["images"][0]["width"], 8);
    EXPECT_EQ(info["images"][0]["height"], 4);
    EXPECT_EQ(info["sprites"].size(), 2u);
    EXPECT_EQ(info["sprites"][1]["frames"], 3);
    EXPECT_EQ(info["audios"][0]["audioKey"], "boom");
}

TEST_F(SvgaTool, InfoShowsWhatAMovieLacks) {
    Svga::MovieEntity movie;
    TestSupport::AddSprite(movie, "gone");
    auto out = Run({"svga", "info", WriteMovie("bare.svga", movie), "--json"});
    ASSERT_EQ(out.status, 0) << out.errors;
    auto info = nlohmann::json::parse(out.lines.at(0));
    EXPECT_TRUE(info["params"].is_null());
    EXPECT_EQ(info["sprites"][0]["hasImage"], false);
}

TEST_F(SvgaTool, BadFilesGiveOneErrorLineAndStatusOne) {
    TestSupport::WriteFile(dir / "text.svga", "this is not a movie at all");
    TestSupport::WriteFile(dir / "notmessage.svga", TestSupport::CompressMovieBytes("\xff\xff\xff"));
    struct Case {
        std::string file;
        std::string words;
    };
    const Case cases[] = {
        {dir / "missing.svga", "cannot open"},
        {dir / "text.svga", "SVGA inflate failed"},
        {dir / "notmessage.svga", "SVGA parse failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto out = Run({"svga", "info", c.file});
        EXPECT_EQ(out.status, 1);
        EXPECT_TRUE(out.lines.empty());
        EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << out.errors;
        EXPECT_NE(out.errors.find("tarvex svga info: "), std::string::npos) << out.errors;
        EXPECT_NE(out.errors.find(c.words), std::string::npos) << out.errors;
    }
}
