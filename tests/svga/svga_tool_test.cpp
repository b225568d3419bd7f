// "tarvex svga", run as a program of its own on movies the tests write.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "SvgaMovieWriter.h"
#include "TestSupport.h"
#include "ToolRun.h"

namespace {

// Drives the built tool as a child process and checks its exit status, standard output, standard
// error and the files it leaves. The tests build a movie in memory or as raw message bytes, write
// it into the fixture's temporary folder, run a subcommand on that path, then compare the printed
// text or JSON, or decode the written PNG files and look at single pixels. The folder is the only
// state the runs of one test share, so a file left by an earlier run is still there for a later
// one. Inputs must be on disk before the run that reads them.
struct SvgaTool : ::testing::Test {
    TestSupport::TempDir dir;

    // Every run sends its standard error to the same file, which the shell empties first and which
    // is read back before the call returns. The returned errors therefore belong to that run
    // alone, and a later run does not change an Output already held.
    ToolRun::Output Run(const std::vector<std::string>& args) { return ToolRun::Run(args, dir / "stderr.txt"); }

    // Returns the full path, so a call can stand directly in an argument list: the file is written
    // while the list is built, before the tool starts.
    std::string WriteMovie(const std::string& name, const Svga::MovieEntity& movie) {
        TestSupport::WriteFile(dir / name, TestSupport::WriteMovieFile(movie));
        return dir / name;
    }

    static Svga::MovieEntity TwoSpriteMovie() {
        auto movie = TestSupport::MakeMovie(64, 48, 30, 3);
        TestSupport::AddImage(movie, "red", TestSupport::SolidImage(8, 4, {255, 0, 0, 255}));
        // Both sprites use the one key, so info must count one image but two sprites and print the
        // line for "red" twice.
        for (int s = 0; s < 2; ++s) {
            auto* sprite = TestSupport::AddSprite(movie, "red");
            for (int f = 0; f < 3; ++f) TestSupport::AddFrame(sprite, 1, TestSupport::Affine{});
        }
        // No start time is set, and the text output is expected to show it as 0 ms. Frames count
        // from zero, so end frame 2 is the last of the three.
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
    // The whole output is compared, so an extra, missing or reordered line fails. The PNG's byte
    // count is taken from a second movie built the same way instead of being written down, which
    // relies on the image encoding to the same size each time.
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
    // The JSON has to be a single line, since only the first one is parsed. The assertion also
    // keeps the index below in range when nothing was printed.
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
    // A movie without params and without images, whose one sprite names a key that nothing
    // supplies. For info this is something to report with status 0, while render refuses a movie
    // without params.
    Svga::MovieEntity movie;
    TestSupport::AddSprite(movie, "gone");
    auto out = Run({"svga", "info", WriteMovie("bare.svga", movie), "--json"});
    ASSERT_EQ(out.status, 0) << out.errors;
    auto info = nlohmann::json::parse(out.lines.at(0));
    EXPECT_TRUE(info["params"].is_null());
    EXPECT_EQ(info["sprites"][0]["hasImage"], false);
}

TEST_F(SvgaTool, RenderWritesEachDrawnFrameAndASheet) {
    auto movie = TestSupport::MakeMovie(20, 10, 25, 4);
    TestSupport::AddImage(movie, "dot", TestSupport::SolidImage(2, 2, {0, 255, 0, 255}));
    auto* sprite = TestSupport::AddSprite(movie, "dot");
    // The dot moves two pixels right in every frame.
    for (int f = 0; f < 4; ++f) TestSupport::AddFrame(sprite, 1, TestSupport::Affine{1, 0, 0, 1, 2.0f * f, 0});
    const std::string file = WriteMovie("dot.svga", movie);
    // The range includes both ends, so frames 1, 2 and 3 are written and frame 0 is not. Files
    // carry the movie's frame number, not a count from the start of the range.
    auto out = Run({"svga", "render", file, "-o", dir / "frames", "--frames", "1-3", "--sheet", dir / "sheet.png",
                    "--background", "000000ff"});
    // The sheet may also go into the frames' folder, which the command makes.
    auto into = Run({"svga", "render", file, "-o", dir / "more", "--sheet", dir / "more/sheet.png"});
    EXPECT_EQ(into.status, 0) << into.errors;
    EXPECT_TRUE(std::filesystem::exists(dir / "more/sheet.png"));
    ASSERT_EQ(out.status, 0) << out.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame_0000.png"));
    for (int f = 1; f <= 3; ++f) {
        SCOPED_TRACE(f);
        const std::string png = TestSupport::ReadFile(dir / ("frames/frame_000" + std::to_string(f) + ".png"));
        auto image = Engine::DecodePng(TestSupport::AsBytes(png));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 20);
        ASSERT_EQ(image->height, 10);
        // clang-format off
        auto pixel = [&](int x, int y) { return image->rgba[(static_cast<size_t>(y) * 20 + static_cast<size_t>(x)) * 4 + 1]; };
        // The lambda reads the green byte, which is 0 in the background and 255 in the dot. In
        // frame 2 the dot starts at x = 4, so the byte read is (0 * 20 + 4) * 4 + 1 = 17.
        EXPECT_EQ(pixel(2 * f, 0), 255);      // the dot's place in this frame
        EXPECT_LE(pixel(2 * f - 1, 0), 1);    // black just left of it (under the player's own faint image)
        // Byte 3 is the alpha of the top left pixel. In frames 1 to 3 the dot starts at x = 2 or
        // further right, so only the background can make this pixel opaque.
        EXPECT_EQ(image->rgba[3], 255);       // the opaque background
    }
    // clang-format on
    auto sheet = Engine::DecodePng(TestSupport::AsBytes(TestSupport::ReadFile(dir / "sheet.png")));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width, 40);  // three frames in a grid of two columns and two rows
    EXPECT_EQ(sheet->height, 20);
}

TEST_F(SvgaTool, RenderRefusesBadInputWithOneLine) {
    auto good = TestSupport::MakeMovie(20, 10, 25, 2);
    TestSupport::AddImage(good, "dot", TestSupport::SolidImage(2, 2, {0, 255, 0, 255}));
    TestSupport::AddFrame(TestSupport::AddSprite(good, "dot"), 1, nullptr);
    const std::string goodFile = WriteMovie("good.svga", good);
    // The broken movies made from the good one are copies with a single change, so the expected
    // words can be tied to that change.
    auto missingKey = good;
    TestSupport::AddSprite(missingKey, "lost");
    Svga::MovieEntity noParams;
    TestSupport::AddSprite(noParams, "x");
    TestSupport::WriteFile(dir / "text.svga", "not a movie");
    auto hugeStage = good;
    hugeStage.mutable_params()->set_viewboxwidth(100000);
    hugeStage.mutable_params()->set_viewboxheight(100000);
    auto nanStage = good;
    // NaN compares false with every number, so a plain "larger than the limit" test would let it
    // through.
    nanStage.mutable_params()->set_viewboxwidth(std::numeric_limits<float>::quiet_NaN());
    auto endless = good;
    // The largest signed 32-bit value: adding one to it would overflow. The movie holds a single
    // frame record, so the refusal has to come from the declared count.
    endless.mutable_params()->set_frames(2147483647);
    struct Case {
        std::vector<std::string> args;
        std::string words;
    };
    // The good movie has two frames, hence the valid range 0-1. 4294967296 is 2 to the 32nd and
    // would become the valid frame 0 if cut to 32 bits; the 23-digit number does not fit 64 bits
    // either. The movies written inside this list are all on disk before the first case runs.
    const Case cases[] = {
        {{dir / "text.svga"}, "SVGA inflate failed"},
        {{WriteMovie("lost.svga", missingKey)}, "no image under the key \"lost\""},
        {{WriteMovie("bare.svga", noParams)}, "no params"},
        {{goodFile, "--frames", "1-5"}, "outside the movie's frames 0-1"},
        {{goodFile, "--frames", "two"}, "--frames takes"},
        {{goodFile, "--background", "red"}, "--background takes RRGGBBAA"},
        {{goodFile, "--frames", "4294967296"}, "--frames 4294967296 lies outside the movie's frames 0-1"},
        {{goodFile, "--frames", "4294967297-4294967298"}, "lies outside the movie's frames 0-1"},
        {{goodFile, "--frames", "0-99999999999999999999999"}, "lies outside the movie's frames 0-1"},
        {{goodFile, "--frames", "1-0"}, "--frames 1-0 is reversed"},
        {{goodFile, "--frames", "-1"}, "--frames takes"},
        {{goodFile, "--frames", "1-"}, "--frames takes"},
        {{goodFile, "--frames", " 1"}, "--frames takes"},
        {{WriteMovie("wide.svga", hugeStage)}, "the stage of 100000 x 100000 passes the budget"},
        {{WriteMovie("nan.svga", nanStage)}, "the stage of nan x 10 is not a size"},
        {{WriteMovie("long.svga", endless)},
         "2147483647 frames are more than 3000 to render at once: pick a range with --frames"},
        {{goodFile, "--sheet", dir / "no/such/folder/sheet.png"}, "--sheet"},
        {{goodFile, "--sheet", dir / "."}, "--sheet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        std::vector<std::string> args = {"svga", "render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // All cases share one output folder, so a frame 0 drawn by one case would also fail the
        // check in the cases after it.
        args.insert(args.end(), {"-o", dir / "out"});
        auto out = Run(args);
        EXPECT_EQ(out.status, 1);
        // Exactly one line break means the message is ended by one and has none inside.
        EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << out.errors;
        EXPECT_NE(out.errors.find("tarvex svga render: "), std::string::npos) << out.errors;
        EXPECT_NE(out.errors.find(c.words), std::string::npos) << out.errors;
        // Refused before any frame was drawn.
        EXPECT_FALSE(std::filesystem::exists(dir / "out/frame_0000.png"));
    }
}

TEST_F(SvgaTool, TheMissingKeyErrorMasksControlCharacters) {
    auto movie = TestSupport::MakeMovie(20, 10, 25, 1);
    // The key holds a line break and an escape character that begins a terminal's clear-screen
    // sequence. Each of the two becomes one "?", while the printable "[2J" stays, which gives
    // "line?break?[2J".
    TestSupport::AddSprite(movie, "line\nbreak\x1b[2J");
    auto out = Run({"svga", "render", WriteMovie("keys.svga", movie), "-o", dir / "out"});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << out.errors;
    EXPECT_EQ(out.errors.find('\x1b'), std::string::npos) << out.errors;
    EXPECT_NE(out.errors.find("no image under the key \"line?break?[2J\""), std::string::npos) << out.errors;
}

TEST_F(SvgaTool, TheSheetAveragesPremultipliedColour) {
    // A stage wider than the sheet may be: the sheet halves it, each of its pixels the mean of
    // two by two. One red pixel among three the movie leaves empty stays red, at a quarter of
    // its alpha (the player's own image adds white at alpha 0.004 everywhere).
    auto movie = TestSupport::MakeMovie(8194, 2, 25, 1);
    TestSupport::AddImage(movie, "dot", TestSupport::SolidImage(1, 1, {255, 0, 0, 255}));
    TestSupport::AddFrame(TestSupport::AddSprite(movie, "dot"), 1, TestSupport::Affine{});
    auto out =
        Run({"svga", "render", WriteMovie("wide.svga", movie), "-o", dir / "frames", "--sheet", dir / "sheet.png"});
    ASSERT_EQ(out.status, 0) << out.errors;
    auto sheet = Engine::DecodePng(TestSupport::AsBytes(TestSupport::ReadFile(dir / "sheet.png")));
    ASSERT_TRUE(sheet);
    // 8194 / 2 = 4097 and 2 / 2 = 1; with a single frame the sheet is just that one cell.
    ASSERT_EQ(sheet->width, 4097);
    ASSERT_EQ(sheet->height, 1);
    const auto* p = sheet->rgba.data();
    // Colours weighted by alpha give red 0.25 over alpha 0.25, so full red again; a plain mean of
    // the four would give about 64. The alpha is 255 / 4, about 64, plus a little from the faint
    // white, which also lifts green and blue by a few units.
    EXPECT_GE(p[0], 250);
    EXPECT_LE(p[1], 10);
    EXPECT_LE(p[2], 10);
    EXPECT_NEAR(p[3], 65, 2);
}

TEST_F(SvgaTool, ImagesAreListedInTheOrderTheFileGives) {
    // Deliberately unsorted: listing by sorted key would give a, b, m, q, z.
    const std::vector<std::string> order = {"m", "z", "a", "q", "b"};
    auto movie = TestSupport::MakeMovie(20, 10, 25, 1);
    // Protobuf promises no order when it writes a map, so the image entries are encoded by hand
    // and appended. Fields added after a serialized message are still parsed as part of it.
    std::string wire = movie.SerializeAsString();
    const std::string png = TestSupport::PngBytes(TestSupport::SolidImage(3, 2, {0, 0, 255, 255}));
    for (const auto& key : order)
        wire += TestSupport::BytesField(3, TestSupport::BytesField(1, key) + TestSupport::BytesField(2, png));
    TestSupport::WriteFile(dir / "order.svga", TestSupport::CompressMovieBytes(wire));
    auto text = Run({"svga", "info", dir / "order.svga"});
    ASSERT_EQ(text.status, 0) << text.errors;
    // An image line looks like "  m: 70 bytes, PNG 3 x 2". The colon is at index 3, so substr(2, 3
    // - 2) skips the indent and yields "m".
    std::vector<std::string> listed;
    for (const auto& line : text.lines)
        if (line.find(" bytes, PNG") != std::string::npos) listed.push_back(line.substr(2, line.find(':') - 2));
    EXPECT_EQ(listed, order);
    auto json = Run({"svga", "info", dir / "order.svga", "--json"});
    ASSERT_EQ(json.status, 0) << json.errors;
    std::vector<std::string> keys;
    // Kept in a named variable because the loop walks a reference into it; a temporary document
    // could be gone before the first step.
    const auto info = nlohmann::json::parse(json.lines.at(0));
    for (const auto& image : info["images"]) keys.push_back(image["key"]);
    EXPECT_EQ(keys, order);
}

TEST_F(SvgaTool, TheSampleMovieIsTheSameOnEveryRun) {
    ASSERT_EQ(Run({"svga", "sample", dir / "one.svga"}).status, 0);
    ASSERT_EQ(Run({"svga", "sample", dir / "two.svga"}).status, 0);
    // The two files have different names, so equal bytes also show that the output path does not
    // end up in the movie.
    EXPECT_EQ(TestSupport::ReadFile(dir / "one.svga"), TestSupport::ReadFile(dir / "two.svga"));
}

TEST_F(SvgaTool, TheSampleMovieRenders) {
    auto made = Run({"svga", "sample", dir / "sample.svga"});
    ASSERT_EQ(made.status, 0) << made.errors;
    auto out = Run({"svga", "render", dir / "sample.svga", "-o", dir / "frames"});
    ASSERT_EQ(out.status, 0) << out.errors;
    // Numbering starts at 0, so this is the 25th frame.
    EXPECT_TRUE(std::filesystem::exists(dir / "frames/frame_0024.png"));
}

TEST_F(SvgaTool, BadFilesGiveOneErrorLineAndStatusOne) {
    TestSupport::WriteFile(dir / "text.svga", "this is not a movie at all");
    // The bytes are properly compressed, so inflating works and parsing is what fails: each 0xff
    // says another byte of the number follows, and the data ends first.
    TestSupport::WriteFile(dir / "notmessage.svga", TestSupport::CompressMovieBytes("\xff\xff\xff"));
    // A version text that is not UTF-8: field 1, length 1, byte 0xff.
    TestSupport::WriteFile(dir / "notutf8.svga", TestSupport::CompressMovieBytes(std::string("\x0a\x01\xff", 3)));
    struct Case {
        std::string file;
        std::string words;
    };
    // The cases fail at successive stages: opening the file, inflating it, then parsing the
    // message. The first file is never written.
    const Case cases[] = {
        {dir / "missing.svga", "cannot open"},
        {dir / "text.svga", "SVGA inflate failed"},
        {dir / "notmessage.svga", "SVGA parse failed"},
        {dir / "notutf8.svga", "SVGA parse failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto out = Run({"svga", "info", c.file});
        EXPECT_EQ(out.status, 1);
        // A failed run prints nothing on standard output, so a reader of the pipe never gets half
        // a description.
        EXPECT_TRUE(out.lines.empty());
        EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << out.errors;
        EXPECT_NE(out.errors.find("tarvex svga info: "), std::string::npos) << out.errors;
        EXPECT_NE(out.errors.find(c.words), std::string::npos) << out.errors;
    }
}
