// Asynchronous work of the asset side on the thread pool: opening bundles, and web requests
// of file URLs (the cached bundle download included). Web addresses are in web_request_test.cpp.

#include <sys/stat.h>

#include <filesystem>

#include "AssetTest.h"
#include "engine/net/Url.h"
#include "engine/net/WebRequest.h"

namespace AssetTests {
namespace {

using Engine::AssetBundle;
using Engine::Ref;
using Engine::WebRequest;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Opens bundles and runs file URL requests against files that each test writes into its own
// directory. Requests are started on the main thread, and their outcome is read once frames have
// been stepped, either by hand after the pool is idle or through RunUntilDone. Bad content and
// missing files have to end as failed requests with a reason, whereas an address that can't be
// used throws at the call. The last test follows one bundle through the download cache by version.
class AsyncAssetTest : public AssetTest {
protected:
    // Puts the application's folders below the test's directory before the test body runs.
    AsyncAssetTest() { Engine::Application::Configure(Engine::ApplicationSettings::Under(dir / "app")); }

    // Returns the plain path, not a URL; callers convert it where they need one.
    std::string WriteFixture(const std::string& name) {
        const std::string path = dir / name;
        FixtureWriter().WriteFile(path);
        return path;
    }
};

class Opener : public Engine::Behaviour {
public:
    // The URL is taken by value, so the coroutine's frame owns it across the await. A failed
    // opening does not throw here: the bundle stays null and the panel is not loaded.
    Engine::Routine Open(std::string url) {
        auto request = AssetBundle::LoadFromFileAsync(url);
        co_await request;
        bundle = request->assetBundle();
        if (bundle) panel = bundle->LoadAsset<Engine::ObjectTemplate>("ui/panel");
    }
    Ref<AssetBundle> bundle;
    Ref<Engine::ObjectTemplate> panel;
};

TEST_F(AsyncAssetTest, OpensByPathAndByFileUrlAtTheNextFrame) {
    // The space and the percent sign test the conversions. A plain path must not be decoded, an
    // encoded URL must decode to exactly this name, and the localhost form carries the raw name,
    // whose "%.a" is no valid escape and has to stay as it is.
    const std::string path = WriteFixture("a b%.ab");
    for (const std::string& at : {path, Engine::Url::PathToFileUrl(path), "file://localhost" + path}) {
        auto request = AssetBundle::LoadFromFileAsync(at);
        EXPECT_EQ(request->path(), path) << at;
        Engine::ThreadPool::Default().WaitIdle();
        EXPECT_FALSE(request->isDone()) << "done only at a frame";
        // Asking for the bundle too early gives null and does not throw.
        EXPECT_FALSE(request->assetBundle());
        Engine::StepFrame(1.0 / 60);
        ASSERT_TRUE(request->isDone()) << at;
        ASSERT_FALSE(request->failed()) << request->error();
        auto bundle = request->assetBundle();
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->name(), "a b%.ab");
        EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAreArray(FixtureNames()));
        EXPECT_EQ(bundle->LoadAsset<Engine::Texture2D>("ui/icon")->image().rgba, Pattern(6, 4).rgba);
        // Unloaded before the next spelling opens the same file again.
        bundle->Unload(true);
    }
}

TEST_F(AsyncAssetTest, ARoutineAwaitsTheOpening) {
    const std::string path = WriteFixture("fixture.ab");
    auto opener = Engine::GameObject::Create("opener")->AddComponent<Opener>();
    opener->StartRoutine(opener->Open(Engine::Url::PathToFileUrl(path)));
    // The pool is not waited for here, so frames run beside the opening as they do in a game. The
    // loop ends at success or after 100000 rounds, at least 20 seconds of sleeping at 200
    // microseconds each, so a lost completion fails the test instead of hanging it.
    for (int i = 0; i < 100000 && !opener->bundle; ++i) {
        Engine::StepFrame(1.0 / 60);
        if (!opener->bundle) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(opener->bundle);
    // Needs no further frame: the routine loads the panel in the same resumption that sets the
    // bundle.
    EXPECT_TRUE(opener->panel);
}

TEST_F(AsyncAssetTest, FilesThatAreNoBundlesGiveNoBundleAndSayWhy) {
    const Engine::Bytes good = FixtureWriter().Build();
    Engine::Bytes newer = good;
    // Alters one byte of an otherwise good bundle, so that the reader reports version 9.
    newer[4] = 9;
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    const Case cases[] = {
        {"text.ab", "a text, no bundle", "no bundle magic"},
        {"cut.ab", std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "truncated"},
        {"newer.ab", std::string(newer.begin(), newer.end()), "version 9"},
    };
    // All the openings are started before the first is waited for, so they may overlap, and each
    // must still keep its own error.
    std::vector<std::shared_ptr<Engine::AssetBundleCreateRequest>> requests;
    for (const auto& c : cases) {
        TestSupport::WriteFile(dir / c.name, c.content);
        requests.push_back(AssetBundle::LoadFromFileAsync(dir / c.name));
    }
    // Has no entry in the table. It is the last request, beyond the indexes the loop below visits,
    // and is checked through back().
    requests.push_back(AssetBundle::LoadFromFileAsync(dir / "missing.ab"));
    for (const auto& r : requests) RunUntilDone(r);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(requests[i]->failed()) << cases[i].name;
        EXPECT_FALSE(requests[i]->assetBundle()) << cases[i].name;
        EXPECT_THAT(requests[i]->error(), HasSubstr(cases[i].reason)) << cases[i].name;
        EXPECT_THAT(requests[i]->errorText(), HasSubstr(cases[i].reason)) << cases[i].name;
    }
    EXPECT_THAT(requests.back()->error(), HasSubstr("cannot open"));

    // These addresses are refused at the call, so there is no request to wait for: an empty one, a
    // web address, and a file URL naming a host other than localhost.
    EXPECT_THROW(AssetBundle::LoadFromFileAsync(""), std::invalid_argument);
    EXPECT_THROW(AssetBundle::LoadFromFileAsync("http://127.0.0.1/x.ab"), std::invalid_argument);
    EXPECT_THROW(AssetBundle::LoadFromFileAsync("file://elsewhere/x.ab"), std::invalid_argument);
}

// ---- Web requests of file URLs ----

TEST_F(AsyncAssetTest, FileUrlRequestsGiveTextBytesTextureAndSound) {
    // A byte order mark of three bytes and five letters, which makes the 8 bytes expected below.
    // The mark has to come through in the text.
    TestSupport::WriteFile(dir / "files/a text.txt", "\xEF\xBB\xBFhello");
    TestSupport::WriteFile(dir / "files/icon.png", AsText(Engine::EncodePng(Pattern(6, 4))));
    TestSupport::WriteFile(dir / "files/photo.jpg", AsText(Engine::EncodeJpeg(Quadrants(), 95)));
    TestSupport::WriteFile(dir / "files/click.wav", AsText(Engine::EncodeWav16(Tone())));
    auto url = [&](const std::string& name) { return Engine::Url::PathToFileUrl(dir / ("files/" + name)); };

    auto text = WebRequest::Get(url("a text.txt"));
    auto icon = WebRequest::GetTexture(url("icon.png"));
    auto photo = WebRequest::Get(url("photo.jpg"));
    auto click = WebRequest::GetAudioClip(url("click.wav"));
    // The same file through a plain Get: its sound is decoded only when audioClip is called,
    // unlike the request above that names the kind up front.
    auto lazyClick = WebRequest::Get(url("click.wav"));
    for (const auto& r : {text, icon, photo, click, lazyClick}) RunUntilDone(r);
    for (const auto& r : {text, icon, photo, click, lazyClick}) {
        EXPECT_FALSE(r->isError()) << r->url() << ": " << r->error();
        // No HTTP exchange takes place for a file, so the code stays 0 even on success.
        EXPECT_EQ(r->responseCode(), 0);
    }
    EXPECT_EQ(text->text(), "\xEF\xBB\xBFhello") << "the bytes as they are";
    EXPECT_EQ(text->bytes().size(), 8u);
    ASSERT_TRUE(icon->texture());
    EXPECT_EQ(icon->texture()->image().rgba, Pattern(6, 4).rgba);
    EXPECT_EQ(icon->texture(), icon->texture()) << "one texture per request";
    ASSERT_TRUE(photo->texture()) << "decoded when asked";
    EXPECT_EQ(photo->texture()->width(), 32);
    ASSERT_TRUE(click->audioClip());
    EXPECT_EQ(click->audioClip()->channels(), 2);
    EXPECT_FLOAT_EQ(click->audioClip()->length(), 0.1f);
    ASSERT_TRUE(lazyClick->audioClip());
    EXPECT_EQ(lazyClick->audioClip()->frequency(), 8000);

    // Released: nothing more from it; what it made stays.
    auto made = icon->texture();
    // The texture is held by its own reference across the release, which is how the test sees that
    // it outlives the request.
    icon->Dispose();
    EXPECT_TRUE(icon->isDisposed());
    EXPECT_FALSE(icon->texture());
    EXPECT_TRUE(icon->bytes().empty());
    EXPECT_TRUE(made);
}

TEST_F(AsyncAssetTest, FileUrlFailuresAreErrors) {
    TestSupport::WriteFile(dir / "files/text.txt", "no picture");
    Engine::ScopedLogCapture log;
    auto missing = WebRequest::Get(Engine::Url::PathToFileUrl(dir / "files/none.txt"));
    // This request and the next read the same text file. Asking for a texture makes the
    // undecodable body an error of the request. The plain Get succeeds, and only its later texture
    // call gives null and a warning.
    auto notPicture = WebRequest::GetTexture(Engine::Url::PathToFileUrl(dir / "files/text.txt"));
    auto lazy = WebRequest::Get(Engine::Url::PathToFileUrl(dir / "files/text.txt"));
    for (const auto& r : {missing, notPicture, lazy}) RunUntilDone(r);
    EXPECT_TRUE(missing->isError());
    EXPECT_THAT(missing->error(), HasSubstr("cannot open"));
    EXPECT_EQ(missing->text(), "");
    EXPECT_TRUE(notPicture->isError());
    EXPECT_THAT(notPicture->error(), HasSubstr("no picture"));
    EXPECT_FALSE(notPicture->texture());
    EXPECT_EQ(notPicture->text(), "no picture") << "the body stays readable";
    EXPECT_FALSE(lazy->isError());
    EXPECT_FALSE(lazy->texture());
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Warning, "no picture"));

    EXPECT_THROW(WebRequest::Get("ftp://example/x"), std::invalid_argument);
    EXPECT_THROW(WebRequest::Get("file://elsewhere/x"), std::invalid_argument);
}

// A folder reads as no file, a named pipe without a writer would hold the read for ever and
// /dev/zero never ends: a file URL of what is no regular file is an error.
TEST_F(AsyncAssetTest, FileUrlOfWhatIsNoRegularFileIsAnError) {
    const std::string pipe = dir / "pipe";
    // No writer ever opens this pipe, so a reader that simply opened it and waited would hang the
    // test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir / "folder";
    std::filesystem::create_directories(folder);
    for (const std::string& path : {folder, pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        auto request = WebRequest::Get(Engine::Url::PathToFileUrl(path));
        RunUntilDone(request);
        EXPECT_TRUE(request->isError());
        // The message names the decoded path, not the URL.
        EXPECT_THAT(request->error(), HasSubstr("cannot read " + path));
        EXPECT_EQ(request->text(), "");
    }
}

TEST_F(AsyncAssetTest, CachedBundleOfAFileUrlIsServedFromTheCacheUntilANewVersion) {
    const std::string path = WriteFixture("ui.ab");
    const std::string url = Engine::Url::PathToFileUrl(path);

    auto first = WebRequest::GetAssetBundle(url, 1);
    RunUntilDone(first);
    ASSERT_FALSE(first->isError()) << first->error();
    EXPECT_FALSE(first->fromCache());
    ASSERT_TRUE(first->assetBundle());
    EXPECT_EQ(first->assetBundle()->name(), "ui.ab");
    // Unloaded before the repeat, so the bundle that comes next can't be the one still open.
    first->assetBundle()->Unload(true);

    // The source goes; the same version still comes, from the cache.
    std::filesystem::remove(path);
    auto repeat = WebRequest::GetAssetBundle(url, 1);
    RunUntilDone(repeat);
    ASSERT_FALSE(repeat->isError()) << repeat->error();
    // With the source file gone, the cache is the only place these bytes can come from.
    EXPECT_TRUE(repeat->fromCache());
    ASSERT_TRUE(repeat->assetBundle());
    EXPECT_THAT(repeat->assetBundle()->GetAllAssetNames(), ElementsAreArray(FixtureNames()));

    // A new version fetches again, and there is nothing to fetch.
    auto next = WebRequest::GetAssetBundle(url, 2);
    RunUntilDone(next);
    // The copy cached for version 1 must not stand in when version 2 can't be fetched.
    EXPECT_TRUE(next->isError());
    EXPECT_FALSE(next->assetBundle());

    // Cache files are named by hashes, never by the URL's text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(WebRequest::CacheFolder()))
        EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("ui")));
}

}  // namespace
}  // namespace AssetTests
