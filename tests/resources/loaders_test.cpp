/*
 * Loads real files of each kind through the load manager and checks what the loaders put into the
 * record, what lands in the cache and which error line is logged. Into copies the record into a
 * Result during the callback, and the Load helper steps enough frames for that to happen. The
 * fixtures differ in where the path leads: the streaming folder, the packaged resources, or a
 * drive path below a changed working folder. One group replaces the pooled text loader with a
 * faulty one to check that the manager ends each load once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ResourceFixtures.h"
#include "ResourcesTest.h"
#include "engine/assets/Assets.h"
#include "engine/bundles/AssetBundle.h"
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
    // Counted rather than flagged, so that a second callback for the same load is noticed.
    int calls = 0;
    // The frame in which the callback ran, or -1 while none has.
    int64_t frame = -1;
    Engine::Ref<Engine::Object> object;
    // A variant: empty when there is no result, else text, bytes or, for sounds, the web request
    // itself. Engine objects arrive in the other field.
    QX::NResObject data;
    NResPathType where = NResPathType::None;
};

// The callback writes through a reference, so the Result must outlive the load. It also reads the
// record without testing it, so use it with non-empty paths only; an empty one calls back with
// null.
NRes_LoadM::Callback Into(Result& r) {
    return [&r](NL_Info* e) {
        ++r.calls;
        r.frame = Engine::Time::frameCount();
        r.object = e->_dataU;
        r.data = e->_dataO;
        r.where = e->_pathType;
    };
}

// Rebuilds the logged line exactly, including its spaces and line break. With an empty message it
// serves as the common beginning to compare with when the rest varies.
std::string LoadErrorLine(const std::string& path, const std::string& file, const std::string& msg) {
    return "文件加载错误：" + path + "  " + file + "   \r\n" + msg;
}

}  // namespace

class Loaders : public ResourcesTest {
protected:
    // The callback refers to the local result, so the frames given must be enough for the load to
    // end before this returns; the check on the count shows when they were not.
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
    // The cache holds the template, not the bundle, under the path of the request.
    EXPECT_EQ(NResBase::GetAB("ab/ui/panlogin_bg.ab"), tmpl);

    Result again;
    // Goes to the manager directly because the helper steps frames, which would hide whether the
    // answer came during the call.
    NRes_LoadM::Load("ab/ui/panlogin_bg.ab", NResType::SceneObject, Into(again));
    EXPECT_EQ(again.calls, 1) << "answered from the cache during Load";
    EXPECT_EQ(again.object, tmpl);
}

TEST_F(Loaders, BundleKindsReportFilesThatAreNotBundlesWithTheReadersReason) {
    TestSupport::WriteFile(Streaming("ab/bad.ab"), "not a bundle");
    for (auto kind :
         {NResType::AB, NResType::SceneObject, NResType::Material, NResType::BehaviorTree, NResType::AnimationClip}) {
        // Each kind starts with an empty log, so the count of one below belongs to that kind
        // alone.
        log->Clear();
        auto r = Load("ab/bad.ab", kind);
        EXPECT_FALSE(r.object) << QX::detail::Name(kind);
        // One load error line, its message the reader's reason; the callback sees no result.
        const auto lines = log->Texts(Engine::LogLevel::Error);
        ASSERT_EQ(lines.size(), 1u) << QX::detail::Name(kind);
        // Only the beginning and the end are compared; the text between them is left open.
        EXPECT_TRUE(lines[0].starts_with(LoadErrorLine("ab/bad.ab", Streaming("ab/bad.ab"), "")))
            << QX::detail::Name(kind) << ": " << lines[0];
        EXPECT_TRUE(lines[0].ends_with("not an asset bundle (no bundle magic)"))
            << QX::detail::Name(kind) << ": " << lines[0];
        // A failed load must not leave an entry, or the next request would be answered from the
        // cache.
        EXPECT_FALSE(NResBase::GetAB("ab/bad.ab"));
    }
}

TEST_F(Loaders, BundleRequestsAndTheirMainAssets) {
    ResourceFixtures::WriteBundle(Streaming("ab/m.ab"), "m", "m");
    auto bundle = Load("ab/m.ab", NResType::AB);
    ASSERT_TRUE(Engine::RefCast<Engine::AssetBundle>(bundle.object)) << "the loader hands the bundle itself";
    Result cached;
    // The same request gets a different type of object the second time: the bundle from the
    // loader, the main asset from the cache. Callers that ask for AB must be ready for both.
    NRes_LoadM::Load("ab/m.ab", NResType::AB, Into(cached));
    EXPECT_TRUE(Engine::RefCast<Engine::ObjectTemplate>(cached.object)) << "the cache hands the main asset";

    // Without an extension the path counts as packaged, so the error line shows it unchanged in
    // the place of the file, and the message is empty.
    auto packaged = Load("ab/none", NResType::AB);
    EXPECT_FALSE(packaged.object);
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, LoadErrorLine("ab/none", "ab/none", "")));
}

TEST_F(Loaders, BundleWithoutTemplatesEndsTheTemplateLoadWithAnError) {
    // An empty template name writes a bundle that opens well but has nothing to hand out, so the
    // failure comes after the reading.
    ResourceFixtures::WriteBundle(Streaming("ab/empty.ab"), "");
    auto r = Load("ab/empty.ab", NResType::SceneObject);
    EXPECT_FALSE(r.object);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "the bundle holds no scene object template"));
}

// Drive paths ("C:/...") name a folder "C:" below the working folder on this system, so the
// tests make one there.
class DrivePaths : public Loaders {
protected:
    // The old folder is saved in the initialiser, before the body changes it.
    DrivePaths() : _previous(std::filesystem::current_path()) { std::filesystem::current_path(root.path()); }
    // Runs before the destructors of the base fixtures, so the process has left the test folder by
    // the time they clean up.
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
    // The bytes are compared one by one, showing that nothing is decoded or cut off.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(r.data), (std::vector<std::uint8_t>{'c', 'o', 'd', 'e'}));
    EXPECT_FALSE(NResBase::GetAB("C:/pc/Game.dll"));
}

TEST_F(DrivePaths, TextTexturesAndSoundsLoadLikeTheFileForm) {
    // The width of 3 is what the texture case looks for later.
    auto png = Engine::EncodePng(ResourceFixtures::Picture(3, 2));
    // 800 samples at 8000 per second are a tenth of a second of sound on one channel.
    auto wav = Engine::EncodeWav16(Engine::Sound{1, 8000, std::vector<float>(800, 0.25f)});
    // clang-format off
    TestSupport::WriteFile(root / "C:/pc/a b%41.txt", "\xEF\xBB\xBF" "hello");
    // clang-format on
    TestSupport::WriteFile(root / "C:/pc/t.png", std::string(png.begin(), png.end()));
    TestSupport::WriteFile(root / "C:/pc/s.wav", std::string(wav.begin(), wav.end()));
    // Each kind delivers its result in another form, so a case brings its own check.
    struct Case {
        std::string path;
        NResType kind;
        std::function<bool(const Result&)> holds;
    };
    // The text file's name has a space and "%41" in it. Both must reach the file system as
    // written; decoding would look for an "A" that is not there. Its leading byte order mark must
    // be gone from the result.
    const std::vector<Case> cases = {
        // clang-format off
        {"C:/pc/a b%41.txt", NResType::Text,
         [](const Result& r) { return std::holds_alternative<std::string>(r.data) && std::get<std::string>(r.data) == "hello"; }},
        {"C:/pc/t.png", NResType::Texture,
         [](const Result& r) {
             // clang-format on
             auto t = Engine::RefCast<Engine::Texture2D>(r.object);
             return t && t->width() == 3;
         }},
        {"C:/pc/s.wav", NResType::AudioClip,
         [](const Result& r) {
             // A sound arrives as the finished web request, and whoever receives it has to dispose
             // of it.
             auto* request = std::get_if<std::shared_ptr<Engine::WebRequest>>(&r.data);
             if (!request || !*request) return false;
             // The clip is looked at before the request is disposed.
             const bool ok = (*request)->audioClip() != nullptr;
             (*request)->Dispose();
             return ok;
         }},
    };
    for (const auto& c : cases) {
        log->Clear();
        auto r = Load(c.path, c.kind);
        EXPECT_EQ(r.where, NResPathType::PC) << c.path;
        EXPECT_TRUE(c.holds(r)) << c.path;
        EXPECT_EQ(log->Count(Engine::LogLevel::Error), 0u) << c.path;
        // Checked after each kind, so a slot or mark that stays behind is reported with the path
        // that caused it.
        EXPECT_EQ(NRes_LoadM::I->InFlight(), 0) << c.path;
        EXPECT_TRUE(NRes_LoadM::I->_data_loading.empty()) << c.path;
    }
}

TEST_F(DrivePaths, MissingBytesAreLoggedLikeTheFileForm) {
    // The error line names the path as asked for and the file it led to. For a drive path these
    // are the same; a plain name leads into the streaming folder.
    const std::pair<std::string, std::string> cases[] = {
        {"C:/pc/none.bin", "C:/pc/none.bin"},
        {"none.bin", Streaming("none.bin")},
    };
    for (const auto& [path, file] : cases) {
        log->Clear();
        auto r = Load(path, NResType::Bytes);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(r.data)) << path;
        EXPECT_EQ(log->Count(Engine::LogLevel::Error), 1u) << path;
        EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, LoadErrorLine(path, file, "文件不存在：" + file))) << path;
    }
}

namespace {

// A loader whose routine misbehaves in a given way.
class Careless final : public QX::NL_Item {
public:
    enum class Fault { ReturnsAtOnce, ReturnsAfterAFrame, Throws, ThrowsAfterAFrame, EndsTwice };
    explicit Careless(Fault fault) : _fault(fault) {}

protected:
    // The body is a coroutine, so an exception thrown in it goes through the routine's promise.
    // The variants that wait a frame fail when the manager's start of the load is already over.
    Engine::Routine Load_Com() override {
        switch (_fault) {
            case Fault::ReturnsAtOnce: co_return;
            case Fault::ReturnsAfterAFrame: co_await Engine::WaitNextFrame{}; co_return;
            case Fault::Throws: throw std::runtime_error("loader bug");
            case Fault::ThrowsAfterAFrame: co_await Engine::WaitNextFrame{}; throw std::runtime_error("loader bug");
            case Fault::EndsTwice:
                // The result is set before ending, which is why this variant logs no error.
                _d->_dataO = std::string("once");
                EndLoad();
                // Must have no effect: no second callback, and no second return to the pool.
                EndLoad();
                co_return;
        }
    }

private:
    Fault _fault;
};

}  // namespace

TEST_F(Loaders, EveryStartedLoadEndsExactlyOnce) {
    using Fault = Careless::Fault;
    struct Case {
        Fault fault;
        // The wording shows where the error came from: the manager supplies its own text when a
        // routine just returns, and passes on the text of an exception.
        std::string message;  // of the load error line; empty: no error line
    };
    const Case cases[] = {
        {Fault::ReturnsAtOnce, "the load ended without a result"},
        {Fault::ReturnsAfterAFrame, "the load ended without a result"},
        {Fault::Throws, "loader bug"},
        {Fault::ThrowsAfterAFrame, "loader bug"},
        {Fault::EndsTwice, ""},
    };
    TestSupport::WriteFile(Streaming("cfg/c.txt"), "c");
    for (const auto& c : cases) {
        const auto name = std::to_string(static_cast<int>(c.fault));
        log->Clear();
        // Emptied first, so that the next text load can take no other loader than the faulty one
        // put in below.
        QX::NRes_Load::_data[NResType::Text].clear();
        QX::NRes_Load::_data[NResType::Text].push_back(std::make_shared<Careless>(c.fault));
        std::vector<std::string> calls;
        NRes_LoadM::Load("cfg/c.txt", NResType::Text, [&](NL_Info*) { calls.push_back("first"); });
        // Joins the text load as a waiter, so it too depends on the faulty loader being ended
        // properly.
        NRes_LoadM::Load("cfg/c.txt", NResType::Bytes, [&](NL_Info*) { calls.push_back("waiter"); });
        Frames(3);
        EXPECT_EQ(calls, (std::vector<std::string>{"first", "waiter"})) << name;
        EXPECT_EQ(NRes_LoadM::I->InFlight(), 0) << name;
        EXPECT_TRUE(NRes_LoadM::I->_data_loading.empty()) << name;
        if (c.message.empty()) {
            EXPECT_EQ(log->Count(Engine::LogLevel::Error), 0u) << name;
        } else {
            EXPECT_TRUE(
                log->AnyContaining(Engine::LogLevel::Error, LoadErrorLine("cfg/c.txt", Streaming("cfg/c.txt"), "")))
                << name;
            EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, c.message)) << name;
        }
        // Two entries would be the same loader twice, and it could then be given to two requests
        // at the same time.
        EXPECT_EQ(QX::NRes_Load::_data[NResType::Text].size(), 1u) << name << ": the loader went back to its pool once";
    }
}

TEST_F(Loaders, UrlFormsReadTheFileOfThePath) {
    // "p%41q" and "pAq" are two folders; "%41" in a request path is part of the name.
    QX::NDir::SetBaseFolders(root / "p%41q/P", root / "p%41q/S");
    TestSupport::WriteFile(root / "p%41q/S/cfg/x%41.txt", "right");
    // Each decoy catches one mistake: decoding only the folder turns "p%41q" into "pAq" and reads
    // this file, while decoding only the name turns "x%41" into "xA" and reads the next one.
    TestSupport::WriteFile(root / "pAq/S/cfg/x%41.txt", "wrong folder");
    TestSupport::WriteFile(root / "p%41q/S/cfg/xA.txt", "wrong name");
    auto r = Load("cfg/x%41.txt", NResType::Text);
    EXPECT_EQ(std::get<std::string>(r.data), "right");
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
    // Loaded with success, as the helper checks the callback, and still absent from the cache.
    Load("cfg/x.txt", NResType::Text);
    EXPECT_FALSE(NResBase::GetAB("cfg/x.txt"));
}

TEST_F(Loaders, TextLosesOneByteOrderMark) {
    // clang-format off
    TestSupport::WriteFile(Streaming("verPart.txt"), "\xEF\xBB\xBF" "base:True");
    // clang-format on
    std::optional<std::string> got;
    // First the whole way through a load, then the function alone with the edge cases.
    NResBase::Load_Text("verPart.txt", [&](std::optional<std::string> t) { got = t; });
    Frames(3);
    EXPECT_EQ(got, "base:True");

    using QX::NL_Item_Text;
    // Only one mark is removed: of two in a row the second stays as part of the text. Empty input
    // and a lone mark both give an empty string.
    const std::pair<std::string, std::string> cases[] = {
        // clang-format off
        {"", ""}, {"\xEF\xBB\xBF", ""}, {"\xEF\xBB\xBF" "abc", "abc"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"}, {"plain", "plain"},
    };
    // clang-format on
    for (const auto& [in, out] : cases) EXPECT_EQ(NL_Item_Text::RmvTxtBom(in), out);
}

TEST_F(Loaders, BytesArriveAtTheEndOfTheStartingFrameAndMissingFilesFailAtOnce) {
    TestSupport::WriteFile(Streaming("verData.bytes"), "vd");
    Result r;
    NRes_LoadM::Load("verData.bytes", NResType::Bytes, NResPathType::StreamingAssets, Into(r));
    // Taken before stepping: the request only queues now and starts in the next frame, so with a
    // count of 10 here the callback must see 11.
    const auto startFrame = Engine::Time::frameCount() + 1;
    // One frame more than needed, so that a late answer is recorded with a wrong frame number
    // instead of not at all.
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
    // The object field stays empty for this form; the clip has to be fetched from the request.
    EXPECT_FALSE(r.object);
    auto request = std::get<std::shared_ptr<Engine::WebRequest>>(r.data);
    ASSERT_TRUE(request);
    auto clip = request->audioClip();
    ASSERT_TRUE(clip);
    // 800 samples divided by 8000 per second gives 0.1 seconds.
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    // The receiver owns this step, and the clip is used before it.
    request->Dispose();
    EXPECT_FALSE(NResBase::GetAB("Audio/a.wav")) << "nothing is cached for this form";
}

TEST_F(Loaders, PackagedForms) {
    const std::string res = Engine::Application::resourcesPath() + "/";
    // clang-format off
    TestSupport::WriteFile(res + "txt/hello.txt", "\xEF\xBB\xBF" "hi");
    // clang-format on
    TestSupport::WriteFile(res + "War/UnitClip/walk.clip.txtpb", "length: 2");
    // Unlike the streaming form, the packaged one does not strip the byte order mark, so a caller
    // that parses such text meets it.
    auto text = Load("txt/hello", NResType::Text);
    // clang-format off
    EXPECT_EQ(std::get<std::string>(text.data), "\xEF\xBB\xBF" "hi") << "the packaged form keeps the mark";
    // clang-format on
    auto bytes = Load("txt/hello", NResType::Bytes);
    // Three bytes of the mark and two of "hi" make five.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes.data).size(), 5u);
    auto clip = Load("War/UnitClip/walk", NResType::AnimationClip);
    ASSERT_TRUE(Engine::RefCast<Engine::AnimationClip>(clip.object));
    EXPECT_FLOAT_EQ(Engine::RefCast<Engine::AnimationClip>(clip.object)->length(), 2);
    // A missing packaged texture still calls back, with an empty object.
    auto none = Load("Ico/I_missing", NResType::Texture);
    EXPECT_FALSE(none.object);
    auto noTemplate = Load("ui/missing", NResType::SceneObject);
    EXPECT_TRUE(
        log->Contains(Engine::LogLevel::Error, LoadErrorLine("ui/missing", "ui/missing", "文件不存在：ui/missing")));
}
