// Web requests of http addresses against a real nginx, and the cached bundle download.

#include <memory>

#include "AssetTest.h"
#include "FaultServer.h"
#include "NginxServer.h"
#include "engine/net/WebRequest.h"

namespace AssetTests {
namespace {

using Engine::WebRequest;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Fixture that gives each test its own folder of served files and a running nginx over it. Tests
// reach the server through Url and look into the bundle cache through CachedBundles.
class WebRequestTest : public AssetTest {
protected:
    // Files are written before the server starts, so every path is in place when a test body
    // begins. ab/plain.ab holds ordinary text under a bundle's extension, for the test of a
    // download that succeeds but cannot be loaded.
    WebRequestTest() {
        Engine::Application::Configure(Engine::ApplicationSettings::Under(dir / "app"));
        Serve("text.txt", "served text\n");
        Serve("img/icon.png", AsText(Engine::EncodePng(Pattern(6, 4))));
        Serve("img/photo.jpg", AsText(Engine::EncodeJpeg(Quadrants(), 95)));
        Serve("audio/click.wav", AsText(Engine::EncodeWav16(Tone())));
        Serve("ab/ui.ab", AsText(FixtureWriter().Build()));
        Serve("ab/plain.ab", "this is no bundle");
        nginx = std::make_unique<TestSupport::NginxServer>(served);
    }

    void Serve(const std::string& relative, const std::string& content) {
        TestSupport::WriteFile(std::filesystem::path(served) / relative, content);
    }
    std::string Url(const std::string& path) const { return nginx->Url(path); }

    // The .bundle files kept in the cache.
    static size_t CachedBundles() {
        size_t count = 0;
        // With the error code, a cache folder that does not exist yet gives an empty range instead
        // of an exception, so the count is 0.
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(WebRequest::CacheFolder(), ec))
            if (e.path().extension() == ".bundle") ++count;
        return count;
    }

    // Must stay declared above nginx: members are built in this order and destroyed in reverse, so
    // the server goes away before the path it was given.
    std::string served = dir / "www";
    std::unique_ptr<TestSupport::NginxServer> nginx;
};

TEST_F(WebRequestTest, HttpRequestsGiveTextBytesTextureAndSound) {
    // All five requests are started before any is run, so they overlap. Photo and lazyClick use
    // plain Get, yet texture() and audioClip() must still work on them.
    auto text = WebRequest::Get(Url("text.txt"));
    auto icon = WebRequest::GetTexture(Url("img/icon.png"));
    auto photo = WebRequest::Get(Url("img/photo.jpg"));
    auto click = WebRequest::GetAudioClip(Url("audio/click.wav"));
    auto lazyClick = WebRequest::Get(Url("audio/click.wav"));
    // No frame has been stepped since the request was made, so it cannot have finished.
    EXPECT_FALSE(text->isDone());
    for (const auto& r : {text, icon, photo, click, lazyClick}) RunUntilDone(r);
    for (const auto& r : {text, icon, photo, click, lazyClick}) {
        EXPECT_FALSE(r->isError()) << r->url() << ": " << r->error();
        EXPECT_EQ(r->responseCode(), 200) << r->url();
        EXPECT_EQ(r->error(), "");
    }
    EXPECT_EQ(text->text(), "served text\n");
    EXPECT_EQ(AsText(Engine::Bytes(text->bytes().begin(), text->bytes().end())), "served text\n");
    ASSERT_TRUE(icon->texture());
    EXPECT_EQ(icon->texture()->width(), 6);
    // PNG is lossless, so the pixels must match exactly. The JPEG below is lossy and only its
    // height is compared.
    EXPECT_EQ(icon->texture()->image().rgba, Pattern(6, 4).rgba);
    ASSERT_TRUE(photo->texture());
    EXPECT_EQ(photo->texture()->height(), 32);
    ASSERT_TRUE(click->audioClip());
    EXPECT_EQ(click->audioClip()->samples(), 800u);
    ASSERT_TRUE(lazyClick->audioClip());
    EXPECT_EQ(lazyClick->audioClip()->channels(), 2);
    for (const auto& r : {text, icon, photo, click, lazyClick}) r->Dispose();
    // The handle outlives Dispose, but its content is gone and text() reads as empty.
    EXPECT_EQ(text->text(), "");
}

TEST_F(WebRequestTest, AnHttpErrorStatusIsAnError) {
    auto missing = WebRequest::Get(Url("nothing/here.txt"));
    auto missingBundle = WebRequest::GetAssetBundle(Url("ab/none.ab"), 1);
    RunUntilDone(missing);
    RunUntilDone(missingBundle);
    EXPECT_TRUE(missing->isError());
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_THAT(missing->error(), HasSubstr("404"));
    EXPECT_EQ(missing->text(), "");
    EXPECT_TRUE(missingBundle->isError());
    EXPECT_EQ(missingBundle->responseCode(), 404);
    EXPECT_FALSE(missingBundle->assetBundle());
    EXPECT_EQ(CachedBundles(), 0u);
}

TEST_F(WebRequestTest, CachedBundleDownloadServesARepeatFromTheCacheAndANewVersionAgain) {
    // Kept as a string because Url goes through nginx, which is null after the reset further down.
    const std::string url = Url("ab/ui.ab");
    auto first = WebRequest::GetAssetBundle(url, 7);
    RunUntilDone(first);
    ASSERT_FALSE(first->isError()) << first->error();
    EXPECT_FALSE(first->fromCache());
    EXPECT_EQ(first->responseCode(), 200);
    ASSERT_TRUE(first->assetBundle());
    EXPECT_EQ(first->assetBundle()->name(), "ui.ab");
    EXPECT_THAT(first->assetBundle()->GetAllAssetNames(), ElementsAreArray(FixtureNames()));
    // Log entries add up over the test: one here for version 7, two after version 8, with the
    // cached repeat adding none.
    EXPECT_EQ(nginx->WaitForAccessLog(1).size(), 1u);
    // The first bundle is unloaded before the same url is asked for again, so the repeat does not
    // run beside a live copy.
    first->assetBundle()->Unload(true);
    first->Dispose();

    auto repeat = WebRequest::GetAssetBundle(url, 7);
    RunUntilDone(repeat);
    ASSERT_FALSE(repeat->isError()) << repeat->error();
    EXPECT_TRUE(repeat->fromCache());
    ASSERT_TRUE(repeat->assetBundle());
    EXPECT_TRUE(repeat->assetBundle()->LoadAsset<Engine::ObjectTemplate>("ui/panel"));
    repeat->assetBundle()->Unload(true);

    auto newer = WebRequest::GetAssetBundle(url, 8);
    RunUntilDone(newer);
    ASSERT_FALSE(newer->isError()) << newer->error();
    EXPECT_FALSE(newer->fromCache()) << "a new version downloads again";
    ASSERT_TRUE(newer->assetBundle());
    newer->assetBundle()->Unload(true);
    const auto log = nginx->WaitForAccessLog(2);
    // An assert, not an expect, because log[1] is read next and needs two entries.
    ASSERT_EQ(log.size(), 2u) << "the repeat asked the server nothing";
    EXPECT_EQ(log[1].uri, "/ab/ui.ab");
    EXPECT_EQ(CachedBundles(), 1u) << "the new version replaced the old one";

    // Without the served file, and then without the server, version 8 still comes.
    std::filesystem::remove(std::filesystem::path(served) / "ab/ui.ab");
    // From here only the cache can answer: version 8 is still held and loads, while version 7 was
    // replaced and must fail.
    nginx.reset();
    auto offline = WebRequest::GetAssetBundle(url, 8);
    RunUntilDone(offline);
    ASSERT_FALSE(offline->isError()) << offline->error();
    EXPECT_TRUE(offline->fromCache());
    EXPECT_TRUE(offline->assetBundle());
    auto gone = WebRequest::GetAssetBundle(url, 7);
    RunUntilDone(gone);
    EXPECT_TRUE(gone->isError()) << "the replaced version is not kept";
}

TEST_F(WebRequestTest, ADownloadThatIsNoBundleIsAnErrorAndNotCached) {
    auto request = WebRequest::GetAssetBundle(Url("ab/plain.ab"), 1);
    RunUntilDone(request);
    EXPECT_TRUE(request->isError());
    EXPECT_THAT(request->error(), HasSubstr("is not an asset bundle"));
    EXPECT_FALSE(request->assetBundle());
    EXPECT_EQ(CachedBundles(), 0u);
    // Nothing left behind in the cache but its folders.
    std::error_code ec;
    // CachedBundles sees only .bundle files, so this walk also catches leftovers with other
    // extensions. A missing folder passes with no iterations.
    for (const auto& e : std::filesystem::recursive_directory_iterator(WebRequest::CacheFolder(), ec))
        EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(WebRequestTest, DisposeCancelsADownloadInFlight) {
    TestSupport::FaultServer faults;
    // The reply to this path is held back, so the request is still waiting after three frames,
    // 0.05 s of stepped time, and Dispose meets it midway.
    faults.StallHeaders("/slow.txt");
    auto request = WebRequest::Get(faults.Url("/slow.txt"));
    Engine::StepFrames(3, 1.0 / 60);
    EXPECT_FALSE(request->isDone());
    request->Dispose();
    // A disposed request must still reach done, ending as an error, so code waiting on it does not
    // hang.
    RunUntilDone(request);
    EXPECT_TRUE(request->isError());
    EXPECT_THAT(request->errorText(), HasSubstr("cancelled"));
    EXPECT_EQ(request->text(), "");
}

}  // namespace
}  // namespace AssetTests
