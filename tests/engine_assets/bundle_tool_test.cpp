// "tarvex bundle build" and "tarvex bundle list", run as the separate program they are.

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include <cstdlib>
#include <sstream>

#include "AssetTest.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/net/Url.h"

#ifndef TARVEX_TOOL
#error "TARVEX_TOOL must name the tarvex program"
#endif

namespace AssetTests {
namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;

// A default result cannot pass for a run: exitCode stays -1 until a process has ended by itself,
// and the tests below expect 0 or 1.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Single quotes make the shell take spaces, dollar signs and backslashes literally. A single quote
// cannot be escaped inside them, so each one closes the quoting, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the tool through the shell on folders under the test's own directory. Both the source and
// the output path contain spaces, so the commands built from them depend on Quote.
class BundleToolTest : public AssetTest {
protected:
    RunResult Run(const std::vector<std::string>& args) {
        std::string command = Quote(TARVEX_TOOL);
        for (const auto& a : args) command += " " + Quote(a);
        // The two stream files have fixed names, so the next Run overwrites them. Their contents
        // are therefore read into the result before returning, and an earlier RunResult stays
        // valid after a later run.
        command += " >" + Quote(dir / "out.txt") + " 2>" + Quote(dir / "err.txt");
        const int status = std::system(command.c_str());
        RunResult result;
        // std::system gives back a wait status, not an exit code, so it has to be unpacked first.
        // If the shell was killed by a signal there is no exit code to unpack, and -1 is reported.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = TestSupport::ReadFile(dir / "out.txt");
        result.err = TestSupport::ReadFile(dir / "err.txt");
        return result;
    }

    void Write(const std::string& relative, const std::string& content) {
        TestSupport::WriteFile(std::filesystem::path(source) / relative, content);
    }

    // The fixture bundle's assets as source files, with two files that are no assets.
    void WriteSources() {
        // The helper decides what the files are and the callback where they go, so the same
        // sources can be written under another root by another fixture.
        WriteAssetSources([this](const std::string& rel, const std::string& content) { Write(rel, content); });
        Write("fx/quad.mesh.txtpb", QuadMesh);
        Write("notes.md", "not an asset");
        // Sits in a folder whose name starts with a dot. Such a file has to be passed over
        // silently, while notes.md has to be mentioned on the error stream.
        Write(".cache/ignored.png", "hidden");
    }

    // The base class is constructed before these members, so dir can be used here. These are names
    // only; no folder is created by them.
    std::string source = dir / "source folder";
    std::string output = dir / "out dir/ui bundle.ab";
};

TEST_F(BundleToolTest, BuildsAFolderThatListsAndOpensByPathAndUrl) {
    WriteSources();
    // The output's folder does not exist yet, so it is made before the build.
    std::filesystem::create_directories(std::filesystem::path(output).parent_path());
    auto built = Run({"bundle", "build", source, "-o", output, "--main", "ui/panel"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_THAT(built.err, HasSubstr("notes.md"));
    EXPECT_THAT(built.err, testing::Not(HasSubstr("ignored")));
    // The same number as the rows of the table below; an asset added to the sources changes both.
    EXPECT_THAT(built.out, HasSubstr("13 assets"));

    auto listed = Run({"bundle", "list", output});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // In the order of the files' relative paths (byte order: capitals first).
    const std::vector<std::pair<std::string, std::string>> expected = {
        // clang-format off
        {"shader", "UI/Glow"},      {"sound", "audio/click"}, {"tree", "bdt/map1"},      {"text", "cfg/units"},
        {"mesh", "fx/quad"},        {"clip", "fx/spin"},      {"controller", "fx/spin"}, {"material", "ui/glow"},
        {"texture", "ui/icon"},     {"sprite", "ui/icon"},    {"template", "ui/panel"},  {"texture", "ui/photo"},
        {"material", "ui/plain"},
    };
    // clang-format on
    std::istringstream lines(listed.out);
    // Collected in listing order, to be compared with the order the opened bundle reports. A name
    // occurs twice where two kinds share a path, as ui/icon does for a texture and a sprite.
    std::vector<std::string> names;
    size_t row = 0;
    for (std::string line; std::getline(lines, line); ++row) {
        // Stops the test before expected[row] could be read past its end when the listing has too
        // many lines. Too few lines are caught by the row count after the loop.
        ASSERT_LT(row, expected.size()) << line;
        std::istringstream fields(line);
        std::string kind, name, size, mark;
        std::getline(fields, kind, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        // A line is kind, name, size and mark, split by tabs. When nothing follows the size this
        // read leaves mark empty, which is what each row but ui/panel expects.
        std::getline(fields, mark, '\t');
        EXPECT_EQ(kind, expected[row].first) << line;
        EXPECT_EQ(name, expected[row].second) << line;
        // std::stoul throws on a field that does not start with a number, so a malformed size
        // fails the test too.
        EXPECT_GT(std::stoul(size), 0u) << line;
        EXPECT_EQ(mark, name == "ui/panel" ? "main" : "") << line;
        names.push_back(name);
    }
    EXPECT_EQ(row, expected.size());

    // Each round opens the same file, first by its path and then as a file URL. The spaces in the
    // path have to survive the URL form as well.
    for (const std::string& at : {output, Engine::Url::PathToFileUrl(output)}) {
        std::string error;
        auto bundle = Engine::AssetBundle::LoadFromFile(at, &error);
        ASSERT_TRUE(bundle) << at << ": " << error;
        EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAreArray(names));
        auto panel = Engine::RefCast<Engine::ObjectTemplate>(bundle->mainAsset());
        ASSERT_TRUE(panel);
        auto glow = bundle->LoadAsset<Engine::Material>("ui/glow");
        // Compares the references themselves: the texture held by the material must be the object
        // a direct load hands out, not a second one decoded from the same bytes.
        EXPECT_EQ(glow->GetTexture("_MainTex"), bundle->LoadAsset<Engine::Texture2D>("ui/icon"));
        EXPECT_EQ(bundle->LoadAsset<Engine::Texture2D>("ui/icon")->image().rgba, Pattern(6, 4).rgba);
        EXPECT_EQ(panel->root().rendererMaterials.front(), glow);
        // Ends the round with nothing left open, so the second load does not meet the first one's
        // bundle.
        bundle->Unload(true);
    }
}

TEST_F(BundleToolTest, ReportsWhatIsWrongAndWritesNothing) {
    // The material is the sole source file and names a texture that is not among the sources, so
    // the build can fail on that reference alone.
    Write("ui/glow.material.txtpb", "property { name: \"_T\" value { texture: \"ui/missing\" } }");
    auto result = Run({"bundle", "build", source, "-o", output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("refers to texture \"ui/missing\""));
    EXPECT_FALSE(std::filesystem::exists(output));

    TestSupport::WriteFile(dir / "plain.txt", "not a bundle");
    result = Run({"bundle", "list", dir / "plain.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("no bundle magic"));
    EXPECT_EQ(result.out, "");
}

TEST_F(BundleToolTest, ListRefusesWhatIsNotARegularFile) {
    const std::string pipe = dir / "pipe";
    // Nobody writes to this pipe, so a plain blocking open for reading would wait forever. The
    // tool has to look at the type of the file before it opens it; /dev/zero, in turn, would never
    // reach an end.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir / "";
    for (const std::string& file : {std::string("/dev/zero"), pipe, folder}) {
        auto result = Run({"bundle", "list", file});
        EXPECT_EQ(result.exitCode, 1) << file;
        EXPECT_THAT(result.err, HasSubstr("cannot open " + file + ": it is " +
                                          (file == folder ? "a folder, not a file" : "not a regular file")))
            << file;
        // One newline means one line of message, with no second error following from the first.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "") << file;
    }
}

TEST_F(BundleToolTest, BuildRefusesASourceLargerThanTheReaderTakesBeforeReadingIt) {
    Write("cfg/units.txt", "units");
    // Sparse: as large as that on disk costs nothing, and reading it would cost the whole size.
    const auto big = std::filesystem::path(source) / "cfg/big.bytes";
    // resize_file needs an existing file, so an empty one is written first and then grown to one
    // byte over the limit.
    Write("cfg/big.bytes", "");
    std::filesystem::resize_file(big, Engine::BundleReadOptions::DefaultMaxMessageBytes + 1);
    auto result = Run({"bundle", "build", source, "-o", output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(big.string()));
    EXPECT_THAT(result.err, HasSubstr("larger than the " +
                                      std::to_string(Engine::BundleReadOptions::DefaultMaxMessageBytes) + " bytes"));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(std::filesystem::exists(output));
    // At the limit's edge in a writer set to read back under a smaller one: the same refusal.
    Engine::BundleWriter writer;
    Engine::BundleReadOptions small;
    small.maxMessageBytes = 4;
    writer.SetReadOptions(small);
    // The file holds "units", five bytes, so a limit of 4 refuses it and a limit of 5 takes it:
    // the limit itself is still allowed.
    EXPECT_THROW(writer.AddFile(std::filesystem::path(source) / "cfg/units.txt", "cfg/units", Engine::AssetKind::Text),
                 Engine::BundleBuildError);
    small.maxMessageBytes = 5;
    // The changed limit is handed over again before the second try. That try uses the same writer,
    // path and kind, so the refused AddFile must not have left the name taken.
    writer.SetReadOptions(small);
    EXPECT_NO_THROW(
        writer.AddFile(std::filesystem::path(source) / "cfg/units.txt", "cfg/units", Engine::AssetKind::Text));
}

}  // namespace
}  // namespace AssetTests
