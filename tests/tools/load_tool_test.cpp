#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "TestSupport.h"
#include "ToolRun.h"
#include "engine/assets/Codecs.h"

using nlohmann::json;

class LoadTool : public ::testing::Test {
protected:
    LoadTool() {
        Engine::Image icon{4, 3, Engine::PixelBytes(4 * 3 * 4, 200)};
        auto png = Engine::EncodePng(icon);
        TestSupport::WriteFile(dir / "S/Images/icon.png", std::string(png.begin(), png.end()));
        // clang-format off
        TestSupport::WriteFile(dir / "S/cfg/bom.txt", "\xEF\xBB\xBF" "hello");
        // clang-format on
        TestSupport::WriteFile(dir / "S/data/blob.bytes", std::string(1000, 'x'));
        // Two bundles built by the tool: ui/main needs ui/common.
        TestSupport::WriteFile(dir / "src/main/ui/main.template.txtpb", "root { name: \"main\" }");
        TestSupport::WriteFile(dir / "src/common/ui/common.txt", "shared");
        std::filesystem::create_directories(dir / "S/ab/ui");
        Tool({"bundle", "build", dir / "src/main", "-o", dir / "S/ab/ui/main.ab"});
        Tool({"bundle", "build", dir / "src/common", "-o", dir / "S/ab/ui/common.ab"});
        TestSupport::WriteFile(dir / "deps.txt", "ui/main.ab:ui/common.ab\n");
    }

    ToolRun::Output Tool(std::vector<std::string> args, int expected = 0) {
        auto out = ToolRun::Run(args, dir / "stderr.txt");
        EXPECT_EQ(out.status, expected) << out.errors;
        return out;
    }

    // The JSON lines of one `tarvex load` run over the tree, which ends with `expected`.
    std::vector<json> Load(std::vector<std::string> args, int expected = 0) {
        std::vector<std::string> all = {"load", "--streaming", dir / "S", "--persistent", dir / "P"};
        all.insert(all.end(), args.begin(), args.end());
        last = Tool(all, expected);
        std::vector<json> lines;
        for (const auto& l : last.lines) lines.push_back(json::parse(l));
        return lines;
    }

    TestSupport::TempDir dir;
    ToolRun::Output last;
};

TEST_F(LoadTool, ShowsResolutionAndResultOfEachKind) {
    auto texture = Load({"--kind", "texture", "Images/icon.png"});
    ASSERT_EQ(texture.size(), 1u);
    EXPECT_EQ(texture[0]["location"], "streamingassets");
    EXPECT_EQ(texture[0]["fullPathSys"], dir / "S/Images/icon.png");
    EXPECT_EQ(texture[0]["fullPathWww"], "file://" + (dir / "S/Images/icon.png"));
    EXPECT_EQ(texture[0]["result"]["type"], "texture");
    EXPECT_EQ(texture[0]["result"]["width"], 4);
    EXPECT_EQ(texture[0]["result"]["height"], 3);
    EXPECT_GE(texture[0]["frame"].get<int>(), 1);

    auto text = Load({"--kind", "text", "cfg/bom.txt"});
    EXPECT_EQ(text[0]["result"], (json{{"type", "text"}, {"length", 5}})) << "the byte-order mark is gone";

    auto bytes = Load({"--kind", "bytes", "data/blob.bytes"});
    EXPECT_EQ(bytes[0]["kind"], "bytes");
    EXPECT_EQ(bytes[0]["result"], (json{{"type", "bytes"}, {"length", 1000}}));
}

TEST_F(LoadTool, DrivePathsOfEveryKindEnd) {
    for (const char* kind : {"text", "texture", "audioclip", "bytes"}) {
        auto lines = Load({"--kind", kind, "Z:/nothere/x.bin"}, 1);
        ASSERT_EQ(lines.size(), 1u) << kind;
        EXPECT_EQ(lines[0]["location"], "pc") << kind;
        EXPECT_EQ(lines[0]["ok"], false) << kind;
    }
}

TEST_F(LoadTool, BundleWithDependencies) {
    auto lines = Load({"--with-deps", "--deps", dir / "deps.txt", "ui/main.ab"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "dependencies");
    EXPECT_EQ(lines[0]["bundles"], (json{"ui/main.ab", "ui/common.ab"}));
    EXPECT_EQ(lines[1]["event"], "loadedWithDependencies");
    EXPECT_EQ(lines[1]["ok"], true);
    EXPECT_EQ(lines[1]["result"]["type"], "ab");
}

TEST_F(LoadTool, MissingFileIsReportedOnStandardError) {
    auto lines = Load({"--kind", "bytes", "cfg/missing.bin"}, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]["result"].is_null());
    EXPECT_EQ(lines[0]["ok"], false);
    EXPECT_NE(last.errors.find("文件加载错误：cfg/missing.bin  " + (dir / "S/cfg/missing.bin")), std::string::npos)
        << last.errors;
}

// Bad input ends the command with one error line and status 1, never an abort.
TEST_F(LoadTool, AMalformedDependencyTableIsOneErrorLine) {
    struct Case {
        const char* name;
        std::string table;  // nothing: the file is missing
    };
    for (const Case& c : {Case{"row without a bundle", "ui/main.ab:ui/common.ab\nno colon here\n"},
                          Case{"row with an empty bundle", ":ui/common.ab\n"}, Case{"missing file", ""}}) {
        const std::string path = dir / (std::string("deps-") + c.name + ".txt");
        if (!c.table.empty()) TestSupport::WriteFile(path, c.table);
        auto out = ToolRun::Run({"load", "--streaming", dir / "S", "--deps", path, "ui/main.ab"}, dir / "err.txt");
        EXPECT_EQ(out.status, 1) << c.name;
        EXPECT_TRUE(out.lines.empty()) << c.name;
        EXPECT_EQ(std::count(out.errors.begin(), out.errors.end(), '\n'), 1) << c.name << ": " << out.errors;
        EXPECT_TRUE(out.errors.starts_with("tarvex load: ")) << out.errors;
        EXPECT_NE(out.errors.find(path), std::string::npos) << out.errors;
    }
}
