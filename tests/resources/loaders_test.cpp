#include <gtest/gtest.h>

#include "ResourceFixtures.h"
#include "ResourcesTest.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/net/WebRequest.h"
#include "resources/NL_Items.h"
#include "zutil/NDir.h"

using QX::NL_Info;
using QX::NRes_LoadM;
using QX::NResBase;
using QX::NResPathType;
using QX::NResType;

namespace {

// The result of one load, taken out of the record during its callback.
struct Result {
    int calls = 0;
    int64_t frame = -1;
    Engine::Ref<Engine::Object> object;
    QX::NResObject data;
    NResPathType where = NResPathType::None;
};

NRes_LoadM::Callback Into(Result& r) {
    return [&r](NL_Info* e) {
        ++r.calls;
        r.frame = Engine::Time::frameCount();
        r.object = e->_dataU;
        r.data = e->_dataO;
        r.where = e->_pathType;
    };
}

std::string LoadErrorLine(const std::string& path, const std::string& file, const std::string& msg) {
    return "文件加载错误：" + path + "  " + file + "   \r\n" + msg;
}

}  // namespace

class Loaders : public ResourcesTest {
protected:
    Result Load(const std::string& path, NResType type, NResPathType where = NResPathType::None, int frames = 3) {
        Result r;
        NRes_LoadM::Load(path, type, where, Into(r));
        Frames(frames);
        EXPECT_EQ(r.calls, 1) << path;
        return r;
    }
};

TEST_F(Loaders, SceneObjectFromAStreamingBundleIsCachedAndTheBundleStaysOpen) {
    ResourceFixtures::WriteBundle(Streaming("ab/ui/panlogin_bg.ab"), "ui/panlogin_bg");
    auto r = Load("ab/ui/panlogin_bg.ab", NResType::SceneObject);
    auto tmpl = Engine::RefCast<Engine::ObjectTemplate>(r.object);
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(tmpl->name(), "ui/panlogin_bg");
    EXPECT_EQ(r.where, NResPathType::StreamingAssets);
    EXPECT_EQ(NResBase::GetAB("ab/ui/panlogin_bg.ab"), tmpl);

    Result again;
    NRes_LoadM::Load("ab/ui/panlogin_bg.ab", NResType::SceneObject, Into(again));
    EXPECT_EQ(again.calls, 1) << "answered from the cache during Load";
    EXPECT_EQ(again.object, tmpl);
}

TEST_F(Loaders, BundleKindsReportFilesThatAreNotBundles) {
    TestSupport::WriteFile(Streaming("ab/bad.ab"), "not a bundle");
    for (auto kind : {NResType::AB, NResType::SceneObject, NResType::Material, NResType::BehaviorTree, NResType::AnimationClip}) {
        log->Clear();
        auto r = Load("ab/bad.ab", kind);
        EXPECT_FALSE(r.object) << QX::NResTypeName(kind);
        EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, LoadErrorLine("ab/bad.ab", Streaming("ab/bad.ab"), "")))
            << QX::NResTypeName(kind);
        EXPECT_FALSE(NResBase::GetAB("ab/bad.ab"));
    }
}

TEST_F(Loaders, BundleRequestsAndTheirMainAssets) {
    ResourceFixtures::WriteBundle(Streaming("ab/m.ab"), "m", "m");
    auto bundle = Load("ab/m.ab", NResType::AB);
    ASSERT_TRUE(Engine::RefCast<Engine::AssetBundle>(bundle.object)) << "the loader hands the bundle itself";
    Result cached;
    NRes_LoadM::Load("ab/m.ab", NResType::AB, Into(cached));
    EXPECT_TRUE(Engine::RefCast<Engine::ObjectTemplate>(cached.object)) << "the cache hands the main asset";

    auto packaged = Load("ab/none", NResType::AB);
    EXPECT_FALSE(packaged.object);
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, LoadErrorLine("ab/none", "ab/none", "")));
}

TEST_F(Loaders, BundleWithoutTemplatesEndsTheTemplateLoadWithAnError) {
    ResourceFixtures::WriteBundle(Streaming("ab/empty.ab"), "");
    auto r = Load("ab/empty.ab", NResType::SceneObject);
    EXPECT_FALSE(r.object);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "the bundle holds no scene object template"));
}

// Drive paths ("C:/...") name a folder "C:" below the working folder on this system, so the
// tests make one there.
class DrivePaths : public Loaders {
protected:
    DrivePaths() : _previous(std::filesystem::current_path()) { std::filesystem::current_path(root.path()); }
    ~DrivePaths() override { std::filesystem::current_path(_previous); }

private:
    std::filesystem::path _previous;
};

TEST_F(DrivePaths, BundleKindsLoadLikeTheFileForm) {
    ResourceFixtures::WriteBundle(root / "C:/game/x.ab", "x", "x");
    auto bundle = Load("C:/game/x.ab", NResType::AB);
    EXPECT_EQ(bundle.where, NResPathType::PC);
    EXPECT_TRUE(Engine::RefCast<Engine::AssetBundle>(bundle.object));
    auto tmpl = Load("C:/game/x.ab", NResType::SceneObject);
    EXPECT_TRUE(Engine::RefCast<Engine::ObjectTemplate>(tmpl.object));
}

TEST_F(DrivePaths, BytesAreReadDirectlyWithoutExtensionOrCache) {
    TestSupport::WriteFile(root / "C:/pc/Game.dll", "code");
    auto r = Load("C:/pc/Game.dll", NResType::Bytes);
    EXPECT_EQ(r.where, NResPathType::PC);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(r.data), (std::vector<std::uint8_t>{'c', 'o', 'd', 'e'}));
    EXPECT_FALSE(NResBase::GetAB("C:/pc/Game.dll"));
}

TEST_F(Loaders, TexturesAreCachedTextsAreNot) {
    auto png = Engine::EncodePng(ResourceFixtures::Picture(3, 2));
    TestSupport::WriteFile(Streaming("Images/t.png"), std::string(png.begin(), png.end()));
    auto r = Load("Images/t.png", NResType::Texture);
    auto texture = Engine::RefCast<Engine::Texture2D>(r.object);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(NResBase::GetAB("Images/t.png"), texture);

    TestSupport::WriteFile(Streaming("cfg/x.txt"), "x");
    Load("cfg/x.txt", NResType::Text);
    EXPECT_FALSE(NResBase::GetAB("cfg/x.txt"));
}

TEST_F(Loaders, TextLosesOneByteOrderMark) {
    TestSupport::WriteFile(Streaming("verPart.txt"), "\xEF\xBB\xBF" "base:True");
    std::optional<std::string> got;
    NResBase::Load_Text("verPart.txt", [&](std::optional<std::string> t) { got = t; });
    Frames(3);
    EXPECT_EQ(got, "base:True");

    using QX::NL_Item_Text;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"\xEF\xBB\xBF", ""}, {"\xEF\xBB\xBF" "abc", "abc"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"}, {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NL_Item_Text::RmvTxtBom(in), out);
}

TEST_F(Loaders, BytesArriveAtTheEndOfTheStartingFrameAndMissingFilesFailAtOnce) {
    TestSupport::WriteFile(Streaming("verData.bytes"), "vd");
    Result r;
    NRes_LoadM::Load("verData.bytes", NResType::Bytes, NResPathType::StreamingAssets, Into(r));
    const auto startFrame = Engine::Time::frameCount() + 1;
    Frames(2);
    EXPECT_EQ(r.frame, startFrame);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(r.data), (std::vector<std::uint8_t>{'v', 'd'}));

    auto missing = Load("nothere.bytes", NResType::Bytes);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(missing.data));
    EXPECT_EQ(log->Count(Engine::LogLevel::Error), 1u);
}

TEST_F(Loaders, SoundsThroughTheWebFormHandTheRequestOver) {
    Engine::Sound sound{1, 8000, std::vector<float>(800, 0.25f)};
    auto wav = Engine::EncodeWav16(sound);
    TestSupport::WriteFile(Streaming("Audio/a.wav"), std::string(wav.begin(), wav.end()));
    auto r = Load("Audio/a.wav", NResType::AudioClip);
    EXPECT_FALSE(r.object);
    auto request = std::get<std::shared_ptr<Engine::WebRequest>>(r.data);
    ASSERT_TRUE(request);
    auto clip = request->audioClip();
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    request->Dispose();
    EXPECT_FALSE(NResBase::GetAB("Audio/a.wav")) << "nothing is cached for this form";
}

TEST_F(Loaders, PackagedForms) {
    const std::string res = Engine::Application::resourcesPath() + "/";
    TestSupport::WriteFile(res + "txt/hello.txt", "\xEF\xBB\xBF" "hi");
    TestSupport::WriteFile(res + "War/UnitClip/walk.clip.txtpb", "length: 2");
    auto text = Load("txt/hello", NResType::Text);
    EXPECT_EQ(std::get<std::string>(text.data), "\xEF\xBB\xBF" "hi") << "the packaged form keeps the mark";
    auto bytes = Load("txt/hello", NResType::Bytes);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes.data).size(), 5u);
    auto clip = Load("War/UnitClip/walk", NResType::AnimationClip);
    ASSERT_TRUE(Engine::RefCast<Engine::AnimationClip>(clip.object));
    EXPECT_FLOAT_EQ(Engine::RefCast<Engine::AnimationClip>(clip.object)->length(), 2);
    auto none = Load("Ico/I_missing", NResType::Texture);
    EXPECT_FALSE(none.object);
    auto noTemplate = Load("ui/missing", NResType::SceneObject);
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, LoadErrorLine("ui/missing", "ui/missing", "文件不存在：ui/missing")));
}
