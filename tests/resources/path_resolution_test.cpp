#include <gtest/gtest.h>

#include "ResourcesTest.h"
#include "engine/net/Url.h"
#include "resources/NL_Info.h"
#include "resources/NResPath.h"
#include "zutil/FileUrl.h"
#include "zutil/NDir.h"

using QX::NL_Info;
using QX::NResPathType;
using QX::NResType;

namespace {

struct Resolved {
    bool ok = false;
    NL_Info info;
};

Resolved Resolve(const std::string& path, NResType type = NResType::Text, NResPathType asked = NResPathType::None) {
    Resolved r;
    r.info._path = path;
    r.info._type = type;
    r.info._pathType = asked;
    r.ok = r.info.Init();
    return r;
}

}  // namespace

using PathResolution = ResourcesTest;

TEST_F(PathResolution, DrivePathsWebAddressesAndPackagedResources) {
    struct Case {
        std::string path;
        NResPathType expected;
        std::string sys, www;
    };
    const std::vector<Case> cases = {
        {"D:/Game/x.png", NResPathType::PC, "D:/Game/x.png", ""},
        {"x:y.ab", NResPathType::PC, "x:y.ab", ""},
        {"https://cdn.example/a.txt", NResPathType::Http, "https://cdn.example/a.txt", "https://cdn.example/a.txt"},
        {"HTTPS://CDN.example/A.txt", NResPathType::Http, "HTTPS://CDN.example/A.txt", "HTTPS://CDN.example/A.txt"},
        {"Ico/I_sword", NResPathType::Resources, "Ico/I_sword", ""},
        {"ab:noext", NResPathType::Resources, "ab:noext", ""},
    };
    for (const auto& c : cases) {
        auto r = Resolve(c.path);
        EXPECT_TRUE(r.ok) << c.path;
        EXPECT_EQ(r.info._pathType, c.expected) << c.path;
        EXPECT_EQ(r.info._fullPath_sys, c.sys) << c.path;
        EXPECT_EQ(r.info._fullPath_www, c.www) << c.path;
        EXPECT_EQ(r.info._path, c.path);
    }
}

TEST_F(PathResolution, PathsWithoutAWebPrefixGoToTheFolders) {
    for (std::string path : {"httpdata.txt", "ab:y.ab"}) {
        auto r = Resolve(path);
        EXPECT_EQ(r.info._pathType, NResPathType::StreamingAssets) << path;
        EXPECT_EQ(r.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + path);
        EXPECT_EQ(r.info._fullPath_www, QX::NDir::WWW_StreamingAssets + path);
    }
}

TEST_F(PathResolution, BundlePathsAreLowerCasedAndThePersistentCopyWins) {
    auto r = Resolve("ab/UI/Main.ab", NResType::AB);
    EXPECT_EQ(r.info._pathType, NResPathType::StreamingAssets);
    EXPECT_EQ(r.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "ab/ui/main.ab");
    EXPECT_EQ(r.info._path, "ab/UI/Main.ab");

    TestSupport::WriteFile(Persistent("ab/ui/main.ab"), "x");
    r = Resolve("ab/UI/Main.ab", NResType::AB);
    EXPECT_EQ(r.info._pathType, NResPathType::PersistentDataPath);
    EXPECT_EQ(r.info._fullPath_sys, QX::NDir::Sys_persistentDataPath + "ab/ui/main.ab");
    EXPECT_EQ(r.info._fullPath_www, QX::NDir::WWW_persistentDataPath + "ab/ui/main.ab");

    r = Resolve("ab/UI/Main.AB", NResType::AB);  // the test is case-sensitive
    EXPECT_EQ(r.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "ab/UI/Main.AB");
}

TEST_F(PathResolution, AskedLocations) {
    auto missing = Resolve("verDataNew.bytes", NResType::Bytes, NResPathType::PersistentDataPath);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.info._fullPath_sys, QX::NDir::Sys_persistentDataPath + "verDataNew.bytes");
    EXPECT_FALSE(missing.info._fileNoExist);

    TestSupport::WriteFile(Persistent("verData.bytes"), "x");
    auto streaming = Resolve("verData.bytes", NResType::Bytes, NResPathType::StreamingAssets);
    EXPECT_TRUE(streaming.ok);
    EXPECT_EQ(streaming.info._pathType, NResPathType::StreamingAssets);
    EXPECT_EQ(streaming.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "verData.bytes");
}

TEST_F(PathResolution, CodeFilesGetTheBytesExtensionOnlyAsBytes) {
    auto bytes = Resolve("code/Game.dll", NResType::Bytes);
    EXPECT_EQ(bytes.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "code/Game.dll.bytes");
    auto pdb = Resolve("code/Game.pdb", NResType::Bytes);
    EXPECT_EQ(pdb.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "code/Game.pdb.bytes");
    auto text = Resolve("code/Game.dll", NResType::Text);
    EXPECT_EQ(text.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "code/Game.dll");
}

TEST_F(PathResolution, SpecialFileNamesChangeTheKind) {
    const std::pair<std::string, NResType> cases[] = {
        // clang-format off
        {"ui/UX__panel.txt", NResType::En_Text},   {"__Cache_x.txt", NResType::En_Text},
        {"ab/__hero.ab", NResType::En_SceneObject}, {"ab/a__b.ab", NResType::AB},
        {"Ico/__x", NResType::AB},  // packaged resources are not tested
    };
    // clang-format on
    for (const auto& [path, kind] : cases) EXPECT_EQ(Resolve(path, NResType::AB).info._type, kind) << path;
}

TEST_F(PathResolution, WindowsDevelopmentFallback) {
    Configure(Engine::RuntimePlatform::WindowsEditor);
    QX::NResBase::_PathAB = root / "dev/";
    TestSupport::WriteFile(root / "dev/ab/x.ab", "x");
    auto found = Resolve("ab/x.ab", NResType::AB);
    EXPECT_EQ(found.info._fullPath_sys, root / "dev/ab/x.ab");
    EXPECT_EQ(found.info._fullPath_www, QX::FileUrl(root / "dev/ab/x.ab")) << "a file URL, not the bare path";
    EXPECT_FALSE(found.info._fileNoExist);
    EXPECT_EQ(found.info._pathType, NResPathType::StreamingAssets);

    auto missing = Resolve("ab/y.ab", NResType::AB);
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.info._fileNoExist);
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "文件不存在：" + (root / "dev/ab/y.ab")));

    Configure(Engine::RuntimePlatform::LinuxPlayer);  // elsewhere nothing is tested
    auto linux = Resolve("ab/y.ab", NResType::AB);
    EXPECT_FALSE(linux.info._fileNoExist);
    EXPECT_EQ(linux.info._fullPath_sys, QX::NDir::Sys_StreamingAssets + "ab/y.ab");
}

TEST_F(PathResolution, ClearResetsEveryField) {
    auto r = Resolve("ab/x.ab", NResType::AB);
    r.info._dataO = std::string("t");
    r.info._onEnd = [](NL_Info*) {};
    r.info.Clear();
    EXPECT_TRUE(r.info._path.empty());
    EXPECT_TRUE(r.info._fullPath_sys.empty());
    EXPECT_EQ(r.info._type, NResType::None);
    EXPECT_EQ(r.info._pathType, NResPathType::None);
    EXPECT_FALSE(r.info.Text());
    EXPECT_FALSE(r.info._onEnd);
}

TEST(NResPath, Builders) {
    using QX::NResPath;
    QX::NResBase::_isAB = false;
    EXPECT_EQ(NResPath::P_AB("ui/panlogin_bg.ab"), "ab/ui/panlogin_bg.ab");
    EXPECT_EQ(NResPath::P_Ico_Res("sword"), "Ico/I_sword");
    EXPECT_EQ(NResPath::P_Ico_Res("item/sword"), "Ico/item/I_sword");
    EXPECT_EQ(NResPath::P_Ico_AB("item/Sword"), "ico/i_sword.ab");
    EXPECT_EQ(NResPath::P_Ico_Name("item/Sword"), "I_Sword");
    EXPECT_EQ(NResPath::P_Unit_ACXml("u"), "War/UnitXmlAC/AC_u");
    EXPECT_EQ(NResPath::P_Unit_AC("u"), "War/UnitClip/u");
    EXPECT_EQ(NResPath::P_Unit_Xml("u"), "War/UnitXml/u");
    EXPECT_EQ(NResPath::P_Map_Xml("m"), "War/MapXml/m");
    EXPECT_EQ(NResPath::P_Img_Stream("a\\b.png"), "Images/a/b.png");
    EXPECT_EQ(NResPath::P_Audio("x/y.wav"), "Audio/x/y.wav");
    EXPECT_EQ(NResPath::P_Scene("Battle"), "ab/sc/battle.scene.ab");
    EXPECT_EQ(NResPath::P_Map_BTD("m1"), "War/MapBTD/m1");
    EXPECT_EQ(NResPath::P_Unit_BTD("u1"), "War/UnitBTD/u1");
    EXPECT_EQ(NResPath::P_WarTemplate("war/unit/Archer"), "war/unit/Archer");
    QX::NResBase::_isAB = true;
    EXPECT_EQ(NResPath::P_Map_BTD("m1"), "bdt/MapBTD__m1.ab");
    EXPECT_EQ(NResPath::P_Unit_BTD("u1"), "bdt/UnitBTD__u1.ab");
    EXPECT_EQ(NResPath::P_WarTemplate("war/unit/Archer"), "ab/war/Archer.ab");
    EXPECT_EQ(NResPath::P_WarTemplate("war/unit/"), "ab/war/.ab");
    QX::NResBase::_isAB = false;
}

TEST_F(PathResolution, UrlFormsReadBackAsTheFilePaths) {
    // Base folders and request paths with characters that a URL must escape; a relative base
    // folder. Each URL form must name the file of the file-system form.
    struct InFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
        ~InFolder() { std::filesystem::current_path(previous); }
    } inRoot(root.path());
    struct Case {
        std::string persistent, streaming, path;
        NResPathType expected;
    };
    const std::vector<Case> cases = {
        {root / "p%41q/P", root / "p%41q/S", "cfg/a.txt", NResPathType::StreamingAssets},
        {root / "P", root / "S", "cfg/100%25 #1?.txt", NResPathType::StreamingAssets},
        {root / "P", root / "S", "ab/Ui%20x.ab", NResPathType::PersistentDataPath},
        {"rel/P", "rel/S", "cfg/a.txt", NResPathType::StreamingAssets},
    };
    for (const auto& c : cases) {
        QX::NDir::SetBaseFolders(c.persistent, c.streaming);
        if (c.expected == NResPathType::PersistentDataPath)
            TestSupport::WriteFile(std::filesystem::path(c.persistent) / QX::ToLowerAscii(c.path), "x");
        auto r = Resolve(c.path, NResType::Bytes);
        EXPECT_EQ(r.info._pathType, c.expected) << c.path;
        auto back = Engine::Url::FileUrlToPath(r.info._fullPath_www);
        ASSERT_TRUE(back) << r.info._fullPath_www;
        EXPECT_EQ(std::filesystem::path(*back), std::filesystem::absolute(r.info._fullPath_sys))
            << r.info._fullPath_www;
        EXPECT_EQ(r.info._fullPath_www, QX::FileUrl(r.info._fullPath_sys));
    }
}
