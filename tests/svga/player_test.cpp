// The SVGA player: loading and rebuilding the view, and frame timing on the fixed-step clock.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "SvgaPlayerFixture.h"
#include "engine/services/Log.h"

using namespace SvgaTests;
using Engine::Ref;

namespace {

// Builds small movies in memory, loads them into a player under a canvas, and checks what the load
// leaves in the scene and what playback draws. Loading decodes the pictures and then builds one
// child object per sprite record. Playback draws its first frame inside Play and moves on as the
// engine is stepped. Tests of timing clear the drawn mark, step the clock, and compare the frame
// seen and the callback count at the same moments. Tests of reload, failure and destruction take
// handles first and later ask whether the objects behind them still exist.
struct Timeline {
    std::vector<int> drawn;      // the frame drawn inside the start, then in each step (-1: none)
    std::vector<int> callbacks;  // callbacks seen so far, at the same moments
};

}  // namespace

TEST_F(PlayerTest, LoadBuildsOneImagePerSpriteAtItsPixelSizeFromTheTopLeft) {
    auto movie = CountingMovie(3, {"a", "b"});
    // Gives b a size other than the 10 by 6 of a, so that a size taken from the wrong picture
    // would show.
    TestSupport::AddImage(movie, "b", TestSupport::SolidImage(7, 5, {0, 255, 0, 255}));
    Load(movie);

    auto* rect = static_cast<Engine::RectTransform*>(playerObject->transform());
    EXPECT_EQ(rect->rect().width, 100);
    EXPECT_EQ(rect->rect().height, 80);
    // Asserted, not just expected, because the loop below indexes both lists.
    ASSERT_EQ(player->subSprites().size(), 2u);
    ASSERT_EQ(playerObject->transform()->childCount(), 2u);
    const struct {
        const char* key;
        float width, height;
    } expected[] = {{"a", 10, 6}, {"b", 7, 5}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].key);
        auto* child = playerObject->transform()->GetChild(i);
        EXPECT_EQ(child->gameObject()->name(), expected[i].key);
        EXPECT_EQ(player->subSprites()[i]->gameObject(), child->gameObject());
        auto image = ImageOf(i);
        ASSERT_TRUE(image->sprite());
        // The image shows the very sprite held in the map under its key, not a copy of it.
        EXPECT_EQ(image->sprite(), player->spriteImages()->at(expected[i].key));
        EXPECT_EQ(image->sprite()->rect(), (Engine::Rect{0, 0, expected[i].width, expected[i].height}));
        EXPECT_EQ(image->sprite()->pixelsPerUnit(), 100);
        EXPECT_EQ(image->sprite()->meshType(), Engine::SpriteMeshType::FullRect);
        EXPECT_EQ(image->sprite()->hideFlags(), Engine::HideFlags::DontSave);
        EXPECT_EQ(image->sprite()->texture()->hideFlags(), Engine::HideFlags::DontSave);
        // Its own copy of the template material.
        ASSERT_TRUE(image->ownMaterial());
        EXPECT_NE(image->ownMaterial(), player->m);
        EXPECT_EQ(image->ownMaterial()->shader(), player->m->shader());
        auto* r = image->rectTransform();
        // With y growing upward, pivot (0, 1) is the top-left corner, so pictures of different
        // sizes still hang from the same point.
        EXPECT_EQ(r->pivot(), (Engine::Vector2{0, 1}));
        EXPECT_EQ(r->rect().width, expected[i].width);
        EXPECT_EQ(r->rect().height, expected[i].height);
        // The top-left corners coincide.
        EXPECT_EQ(r->GetWorldCorners()[1], rect->GetWorldCorners()[1]);
        EXPECT_EQ(player->subSprites()[i]->frameEntities.size(), 3u);
    }
    // The player's own image is all but transparent.
    auto own = playerObject->GetComponent<Engine::UI::Image>();
    ASSERT_TRUE(own);
    EXPECT_FLOAT_EQ(own->color().a, 0.004f);
}

TEST_F(PlayerTest, ImagesAreDecodedInTheOrderTheFileGives) {
    // The images written after the rest, in an order of their own (the map has none).
    const std::vector<std::string> order = {"m", "z", "a", "q", "b"};
    auto movie = CountingMovie(1, order);
    movie.clear_images();
    // Fields appended to a serialized protobuf message are read as part of it, so the image
    // entries can follow here in a chosen order, which serializing the map would not promise.
    std::string wire = movie.SerializeAsString();
    const std::string png = TestSupport::PngBytes(TestSupport::SolidImage(3, 2, {0, 0, 255, 255}));
    // A map entry travels as a nested message with the key in field 1 and the value in field 2,
    // here inside field 3 of the movie.
    for (const auto& key : order)
        wire += TestSupport::BytesField(3, TestSupport::BytesField(1, key) + TestSupport::BytesField(2, png));
    player->LoadSvgaFileData(std::make_unique<std::istringstream>(TestSupport::CompressMovieBytes(wire)));
    ASSERT_EQ(player->spriteImages()->size(), order.size());
    for (std::size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        // Decoding order is read from the instance ids, taking a texture made later to have the
        // higher one. The order m, z, a, q, b is not alphabetical, so decoding by sorted key would
        // fail here.
        EXPECT_LT(player->spriteImages()->at(order[i - 1])->texture()->instanceId(),
                  player->spriteImages()->at(order[i])->texture()->instanceId());
    }
}

TEST_F(PlayerTest, AMovieOfMoreRecordsThanTheLimitDoesNotLoad) {
    const auto movie = CountingMovie(10, {"a", "b"});  // params, 2 image entries, 2 sprites of 10 records: 25
    // The count is 1 + 2 + 2 + 20 = 25, and the limit is inclusive: 25 records pass at 25 and are
    // refused at 24.
    player->recordLimit = 25;
    EXPECT_NO_THROW(Load(movie));
    player->recordLimit = 24;
    EXPECT_THROW(Load(movie), Svga::ParseError);
}

TEST_F(PlayerTest, TheMoviesPicturesTogetherStayWithinTheBudget) {
    // Three pictures of 10 x 6 in file order a, b, c; room for two and a half.
    auto movie = CountingMovie(1, {"a", "b", "c"});
    // One picture takes 10 * 6 * 4 = 240 bytes, so the limit is 600: a and b use 480, and c would
    // bring the sum to 720. Multiplying before dividing keeps the half picture from being rounded
    // away.
    player->pictureBytesLimit = 10 * 6 * 4 * 5 / 2;
    // Must exist before the load, or the warning given while decoding would be missed.
    Engine::ScopedLogCapture log;
    Load(movie);
    const auto& sprites = *player->spriteImages();
    EXPECT_EQ(sprites.at("a")->texture()->width(), 10);
    EXPECT_EQ(sprites.at("b")->texture()->width(), 10);
    // The third does not decode: it stays the 1 by 1 texture, with the engine's warning.
    EXPECT_EQ(sprites.at("c")->texture()->width(), 1);
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Warning, "too large"));
    // Exactly the 720 bytes of three pictures, so a sum equal to the limit still fits. It also
    // shows that each load counts afresh: bytes carried over from the load before would push c out
    // again.
    player->pictureBytesLimit = 10 * 6 * 4 * 3;
    Load(movie);
    EXPECT_EQ(player->spriteImages()->at("c")->texture()->width(), 10);
}

TEST_F(PlayerTest, TwoSpritesOnOneKeyShowTheSameSprite) {
    Load(CountingMovie(2, {"a", "a"}));
    ASSERT_EQ(player->subSprites().size(), 2u);
    // Children are made per sprite record but pictures per key, so two records on "a" share one
    // entry.
    EXPECT_EQ(player->spriteImages()->size(), 1u);
    EXPECT_EQ(ImageOf(0)->sprite(), ImageOf(1)->sprite());
}

TEST_F(PlayerTest, FramesFollowTheStepsOfTheFixedClock) {
    struct Case {
        const char* name;
        std::function<void(PlayerTest&, int& callbacks)> start;
        std::function<void(PlayerTest&, int step, int& callbacks)> during;  // before step `step`
        Timeline expected;
    };
    // The returned closure refers to the counter of the current case, so it must not run once that
    // pass of the loop is over. The next case resets the engine before stepping again, which
    // matters for endless plays that still hold it.
    auto count = [](int& callbacks) { return [&callbacks] { ++callbacks; }; };
    const Case cases[] = {
        {"Play(1): the callback comes N waits after frame 0",
         [&](PlayerTest& t, int& n) { t.player->Play(1, count(n)); },
         nullptr,
         {{0, 1, 2, -1, -1}, {0, 0, 0, 1, 1}}},
        {"Play(2): frame N-1 is followed by frame 0 of the second loop",
         [&](PlayerTest& t, int& n) { t.player->Play(2, count(n)); },
         nullptr,
         {{0, 1, 2, 0, 1, 2, -1, -1}, {0, 0, 0, 0, 0, 0, 1, 1}}},
        {"Play(0): loops for ever without the callback",
         [&](PlayerTest& t, int& n) { t.player->Play(0, count(n)); },
         nullptr,
         {{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"Play while playing is dropped with its callback",
         [&](PlayerTest& t, int& n) {
             t.player->Play(1, count(n));
             // The movie is already playing after the first call, so the count of 5 is ignored
             // too: frames 0, 1, 2 run once and step 3 ends the play.
             t.player->Play(5, [] { ADD_FAILURE() << "the dropped callback ran"; });
         },
         [&](PlayerTest& t, int step, int&) {
             if (step == 1) t.player->Play(3, [] { ADD_FAILURE() << "the dropped callback ran"; });
         },
         {{0, 1, 2, -1}, {0, 0, 0, 1}}},
        {"Pause: one more frame, then nothing",
         [&](PlayerTest& t, int& n) { t.player->Play(0, count(n)); },
         [&](PlayerTest& t, int step, int&) {
             // The step after Pause still draws frame 1, since the pause takes effect only after
             // that step.
             if (step == 1) t.player->Pause();
         },
         {{0, 1, -1, -1, -1}, {0, 0, 0, 0, 0}}},
        {"Pause on the last frame: the ending step still calls back",
         [&](PlayerTest& t, int& n) { t.player->Play(1, count(n)); },
         [&](PlayerTest& t, int step, int&) {
             // Frame 2 was drawn in step 2, so the one step that Pause still lets through is the
             // one that finds the end and calls back.
             if (step == 3) t.player->Pause();
         },
         {{0, 1, 2, -1, -1}, {0, 0, 0, 1, 1}}},
        {"Pause then Play in one step: one loop, only the second callback",
         [&](PlayerTest& t, int&) { t.player->Play(1, [] { ADD_FAILURE() << "the first callback ran"; }); },
         [&](PlayerTest& t, int step, int& n) {
             if (step == 1) {
                 // Frame 0 came from the start. Play draws frame 1 here, step 1 draws 2, and step
                 // 2 finds the end and calls back. Frame 1 is thus absent from the expected list
                 // and is checked on the spot.
                 t.player->Pause();
                 // Clears the mark of frame 0, so that the check below sees only what Play draws.
                 t.Unmark();
                 t.player->Play(1, [&n] { ++n; });
                 EXPECT_EQ(t.Drawn(), 1);  // drawn at once, inside Play
             }
         },
         {{0, 2, -1, -1, -1}, {0, 0, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::ResetForTests();
        // A fresh scene for each case.
        canvasObject = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
        canvas = canvasObject->AddComponent<Engine::Canvas>();
        playerObject = Engine::GameObject::Create<Engine::RectTransform>("Player");
        playerObject->transform()->SetParent(canvasObject->transform(), false);
        player = playerObject->AddComponent<Svga::SvgaPlayer>();
        // Must be set before the load, which throws PlayerSetupError when the player has no
        // material.
        player->m = Engine::Material::Create(Engine::UIShaders::SvgaMatrix());
        Load(CountingMovie(3));

        int callbacks = 0;
        Timeline seen;
        // Whatever was marked before now must not pass for a frame drawn by the start.
        Unmark();
        c.start(*this, callbacks);
        seen.drawn.push_back(Drawn());
        seen.callbacks.push_back(callbacks);
        // Entry 0 was recorded inside the start, so steps count from 1. The length of the drawn
        // list sets how many steps run, so the callbacks list of a case must be equally long.
        for (size_t step = 1; step < c.expected.drawn.size(); ++step) {
            if (c.during) c.during(*this, static_cast<int>(step), callbacks);
            seen.drawn.push_back(StepAndSee());
            seen.callbacks.push_back(callbacks);
        }
        EXPECT_EQ(seen.drawn, c.expected.drawn);
        EXPECT_EQ(seen.callbacks, c.expected.callbacks);
    }
}

TEST_F(PlayerTest, PauseKeepsTheCountsAndPlayGoesOnFromTheNextFrame) {
    Load(CountingMovie(5));
    player->Play(0);
    Engine::StepFrames(5, Step);  // frames 1 to 4, then 0 of the second loop
    EXPECT_EQ(player->playedCount(), 1);
    player->Pause();
    EXPECT_EQ(StepAndSee(), 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(StepAndSee(), -1);
    // The current frame is the next one to draw, not the one on show: frame 1 was drawn last.
    EXPECT_EQ(player->currentFrame(), 2);
    EXPECT_EQ(player->playedCount(), 1);
    Unmark();
    // Play sets the played count back to 0 but keeps the position, so frame 2 is drawn at once.
    player->Play(1);
    EXPECT_EQ(Drawn(), 2);
    EXPECT_EQ(player->playedCount(), 0);
    EXPECT_EQ(StepAndSee(), 3);
    EXPECT_EQ(StepAndSee(), 4);
    EXPECT_EQ(StepAndSee(), -1);  // the loop that began at frame 2 ends at the wrap
    EXPECT_EQ(player->playedCount(), 1);
    EXPECT_EQ(player->currentFrame(), 0);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(PlayerTest, AMovieMadeForThirtyFramesASecondPlaysAtTwentyFive) {
    // Sixty frames are enough that one second of play does not wrap, which would hide the rate.
    Load(CountingMovie(60, {"a"}, 30));
    player->Play(0);
    // clang-format off
    Engine::StepFrames(100, 0.01);  // one second of an engine at 100 frames a second
    // Frames 0 to 25 have been drawn, and the counter names the next one. At the movie's own rate
    // of 30 it would read 31.
    EXPECT_EQ(player->currentFrame(), 26);  // frame 0 at the start, then 25 more
}
// clang-format on

TEST_F(PlayerTest, PlayWithoutFramesEndsInsidePlay) {
    // With nothing to draw, a finite play calls back once inside Play whatever its count, and an
    // endless one ends without calling back.
    struct Case {
        const char* name;
        bool load;
        int times;
        int callbacks;
    };
    const Case cases[] = {
        // clang-format off
        {"no movie, once", false, 1, 1},
        {"no movie, three times", false, 3, 1},
        {"no movie, endless", false, 0, 0},
        {"zero frames, twice", true, 2, 1},
        {"zero frames, endless", true, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that no movie or playing state carries over from the one
        // before.
        auto fresh = Engine::GameObject::Create<Engine::RectTransform>("Fresh");
        fresh->transform()->SetParent(canvasObject->transform(), false);
        auto p = fresh->AddComponent<Svga::SvgaPlayer>();
        p->m = player->m;
        if (c.load) p->LoadSvgaFileData(MovieStream(TestSupport::MakeMovie(10, 10, 25, 0)));
        int callbacks = 0;
        p->Play(c.times, [&callbacks] { ++callbacks; });
        EXPECT_FALSE(p->isPlaying());
        EXPECT_EQ(callbacks, c.callbacks);
        // Stepping on shows that the callback neither comes late nor comes twice.
        Engine::StepFrames(3, Step);
        EXPECT_EQ(callbacks, c.callbacks);
        // A later Play is not ignored.
        p->Play(1, [&callbacks] { ++callbacks; });
        // This play has no frames either, so its callback has already run when Play returns.
        EXPECT_EQ(callbacks, c.callbacks + 1);
    }
}

TEST_F(PlayerTest, ANegativeCountIsRefusedAndChangesNothing) {
    Load(CountingMovie(3));
    player->Play(0);
    Engine::StepFrame(Step);
    player->Pause();
    Engine::StepFrame(Step);
    EXPECT_THROW(player->Play(-1), std::invalid_argument);
    EXPECT_FALSE(player->isPlaying());
    // Play drew frame 0, the first step 1, and the step after Pause 2, so the counter stands at 3,
    // past the last frame. The wrap to 0 waits for the next frame to be drawn.
    EXPECT_EQ(player->currentFrame(), 3);
    // Still the 0 given to the endless Play: the count is checked before it is stored.
    EXPECT_EQ(player->loopCount(), 0);
}

TEST_F(PlayerTest, ASpriteWithFewerRecordsKeepsWhatItShowed) {
    auto movie = CountingMovie(4, {"a", "b"});
    // Removes records 2 and 3 of the second sprite, leaving it records 0 and 1 in a movie of four
    // frames.
    movie.mutable_sprites(1)->mutable_frames()->DeleteSubrange(2, 2);
    Load(movie);
    player->Play(1);
    Engine::StepFrame(Step);
    auto second = ImageOf(1);
    EXPECT_FLOAT_EQ(second->color().a, FrameAlpha(1));
    EXPECT_EQ(StepAndSee(), 2);
    // Frame 2 has no record for this sprite, so the alpha of frame 1 stays.
    EXPECT_FLOAT_EQ(second->color().a, FrameAlpha(1));
    EXPECT_EQ(StepAndSee(), 3);
    // The loop lasts the movie's four frames, not the two of the shorter sprite.
    EXPECT_EQ(StepAndSee(), -1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->playedCount(), 1);
}

TEST_F(PlayerTest, ReloadLeavesOnlyTheNewMovie) {
    Load(CountingMovie(5, {"a", "b"}));
    player->Play(0);
    Engine::StepFrames(3, Step);
    ASSERT_EQ(player->currentFrame(), 4);
    // Taken before the reload, these handles turn false once their objects are destroyed, which is
    // how the test sees that nothing of the old movie is left.
    const auto oldSprite = player->spriteImages()->at("a");
    const auto oldTexture = oldSprite->texture();
    const auto oldMaterial = ImageOf(0)->ownMaterial();
    const auto oldObject = player->subSprites()[0]->gameObject();
    // A plain pointer cannot tell that its object is gone, so a handle is made while the object
    // still exists.
    Ref<Engine::GameObject> oldHandle(oldObject);

    Load(CountingMovie(2, {"c"}));
    EXPECT_FALSE(oldSprite);
    EXPECT_FALSE(oldTexture);
    EXPECT_FALSE(oldMaterial);
    EXPECT_FALSE(oldHandle);
    ASSERT_EQ(player->subSprites().size(), 1u);
    EXPECT_EQ(playerObject->transform()->childCount(), 1u);
    EXPECT_EQ(player->spriteImages()->size(), 1u);
    EXPECT_TRUE(player->spriteImages()->contains("c"));
    // The playing state is the load's to keep.
    EXPECT_TRUE(player->isPlaying());
    // The position may lie beyond the new movie, which has only frames 0 and 1. The next step
    // deals with that.
    EXPECT_EQ(player->currentFrame(), 4);
    EXPECT_EQ(StepAndSee(), 0);  // past the new movie's last frame: wraps, counting a loop
    EXPECT_EQ(player->playedCount(), 1);
}

TEST_F(PlayerTest, LoadFailuresChangeWhatTheyReach) {
    Load(CountingMovie(3, {"a"}));
    // Kept to compare by identity after each failure, each of which strikes at a later stage of
    // the load than the one before.
    const auto firstMovie = player->movie();
    const auto firstSprite = player->spriteImages()->at("a");

    // Bad deflate data: nothing changes.
    EXPECT_THROW(player->LoadSvgaFileData(std::make_unique<std::istringstream>("xx not deflate")), Svga::InflateError);
    EXPECT_EQ(player->movie(), firstMovie);
    EXPECT_TRUE(firstSprite);
    EXPECT_EQ(player->subSprites().size(), 1u);

    // Bytes that are no message: the earlier movie, images and view stay.
    EXPECT_THROW(
        player->LoadSvgaFileData(std::make_unique<std::istringstream>(TestSupport::CompressMovieBytes("\xff\xff"))),
        Svga::ParseError);
    EXPECT_EQ(player->movie(), firstMovie);
    EXPECT_TRUE(firstSprite);
    EXPECT_EQ(player->subSprites().size(), 1u);

    // No params: the new images are decoded, the earlier view is gone, no new one is built.
    Svga::MovieEntity noParams;
    // The movie needs a picture and a sprite, so that decoding has something to leave behind and a
    // view would have something to build.
    TestSupport::AddImage(noParams, "z", TestSupport::SolidImage(2, 2, {1, 2, 3, 255}));
    TestSupport::AddSprite(noParams, "z");
    EXPECT_THROW(player->LoadSvgaFileData(MovieStream(noParams)), Svga::MissingParamsError);
    EXPECT_FALSE(firstSprite);
    EXPECT_TRUE(player->subSprites().empty());
    EXPECT_EQ(playerObject->transform()->childCount(), 0u);
    ASSERT_TRUE(player->spriteImages());
    EXPECT_TRUE(player->spriteImages()->contains("z"));
}

TEST_F(PlayerTest, AMissingImageKeyFailsAtThatSprite) {
    auto movie = CountingMovie(2, {"a"});
    // The unknown key stands between two good ones, which shows where building stops: the first
    // sprite is complete, the second is begun, and the third is never made.
    TestSupport::AddSprite(movie, "nowhere");
    TestSupport::AddSprite(movie, "a");
    try {
        Load(movie);
        FAIL() << "loaded";
    } catch (const Svga::MissingImageKeyError& e) {
        EXPECT_EQ(e.key(), "nowhere");
        EXPECT_NE(std::string(e.what()).find("\"nowhere\""), std::string::npos);
    }
    // The failing sprite already has its child object but is not yet in the list, hence one entry
    // here and two children below.
    EXPECT_EQ(player->subSprites().size(), 1u);
    ASSERT_EQ(playerObject->transform()->childCount(), 2u);
    auto* failed = playerObject->transform()->GetChild(1)->gameObject();
    EXPECT_EQ(failed->name(), "nowhere");
    EXPECT_FALSE(failed->GetComponent<Engine::UI::Image>()->sprite());
    // The next load leaves nothing of it, its material copy included.
    Ref<Engine::GameObject> failedHandle(failed);
    const auto failedMaterial = failed->GetComponent<Engine::UI::Image>()->ownMaterial();
    Load(CountingMovie(2, {"b"}));
    EXPECT_FALSE(failedHandle);
    EXPECT_FALSE(failedMaterial);
    EXPECT_EQ(playerObject->transform()->childCount(), 1u);
}

TEST_F(PlayerTest, APlayerThatCannotBuildAViewFailsBeforeAnythingChanges) {
    Load(CountingMovie(2));
    const auto movie = player->movie();
    player->m.Reset();
    EXPECT_THROW(Load(CountingMovie(3, {"q"})), Svga::PlayerSetupError);
    // The check for the material comes before the new data replaces anything, so the earlier movie
    // stays loaded.
    EXPECT_EQ(player->movie(), movie);
    EXPECT_TRUE(player->spriteImages()->contains("a"));

    // An inactive object has not been woken, so it has no image and keeps its plain transform.
    auto plain = Engine::GameObject::Create("Plain");
    // Done before the component is added, since adding it to an active object would wake it.
    plain->SetActive(false);
    auto p = plain->AddComponent<Svga::SvgaPlayer>();
    // Given a material, so that the failure can only come from the missing image and transform.
    p->m = Engine::Material::Create(Engine::UIShaders::SvgaMatrix());
    EXPECT_THROW(p->LoadSvgaFileData(MovieStream(CountingMovie(2))), Svga::PlayerSetupError);
    EXPECT_FALSE(p->movie());
}

namespace {

// A stream that notes when it is released.
class NotingStream : public std::istringstream {
public:
    NotingStream(std::string text, bool& released) : std::istringstream(std::move(text)), _released(released) {}
    ~NotingStream() override { _released = true; }

private:
    // Belongs to the caller and must outlive the stream, because the destructor writes to it.
    bool& _released;
};

}  // namespace

TEST_F(PlayerTest, TheStreamIsReleasedWhenInflatingEnds) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"a movie", TestSupport::WriteMovieFile(CountingMovie(2))},
        {"bad deflate data", "xx bad"},
        {"no message", TestSupport::CompressMovieBytes("\xff")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool released = false;
        try {
            // Ownership passes to the player, so the flag depends on the load letting go of the
            // stream. The last two cases throw, and the catch lets the check run for them as well.
            player->LoadSvgaFileData(std::make_unique<NotingStream>(c.file, released));
        } catch (const Svga::SvgaError&) {
        }
        EXPECT_TRUE(released);
    }
}

TEST_F(PlayerTest, DestroyingThePlayerDestroysWhatItMade) {
    Load(CountingMovie(2, {"a", "b"}));
    const auto sprite = player->spriteImages()->at("a");
    const auto texture = sprite->texture();
    const auto material = ImageOf(1)->ownMaterial();
    // The handles above are taken first, as they can be reached only through the living player.
    Engine::DestroyImmediate(playerObject);
    // The checks wait for one step, so that anything destroyed only during that step counts too.
    Engine::StepFrame(Step);
    EXPECT_FALSE(sprite);
    EXPECT_FALSE(texture);
    EXPECT_FALSE(material);
}
