/*
 * Sends requests to the load manager through Load and Prepare, steps the engine with Frames, and
 * compares what the callbacks saw with the manager's tables. A request is answered during the call
 * (empty path, cached path) or in later frames, after passing through the queue, the held-back
 * list or the waiters of a file already loading. The manager instance and the record and loader
 * pools are static, so some tests clear a pool or read it directly. Order matters: files are
 * written before the frame that reads them, and counts hold only after the exact number of frames
 * given.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ResourcesTest.h"
#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "zutil/NDir.h"

using QX::NL_Info;
using QX::NRes_LoadM;
using QX::NResBase;
using QX::NResPathType;
using QX::NResType;

namespace {

// What one callback saw, copied out of the pooled record during the call.
struct Call {
    // Names the request, so that the order of answers can be compared when several callbacks share
    // one Calls.
    std::string tag;
    // True when the callback got no record; the fields copied from a record then keep their
    // defaults.
    bool null = false;
    std::string path;
    NResType type = NResType::None;
    // Holds the content for text and bytes alike; if a record had both, the bytes would replace
    // the text.
    std::string text;
    std::string file;
    Engine::Ref<Engine::Object> object;
    // Meant for comparing identity. The record goes back to the pool after the callback, so what
    // it points to then no longer describes this call.
    NL_Info* record = nullptr;
};

// Gathers calls in order of arrival. The callbacks hold this object's address, so it must stay in
// place and outlive each load that was given one of them.
struct Calls {
    std::vector<Call> seen;
    NRes_LoadM::Callback Make(std::string tag) {
        return [this, tag](NL_Info* e) {
            Call c;
            c.tag = tag;
            c.record = e;
            c.null = e == nullptr;
            if (e) {
                c.path = e->_path;
                c.type = e->_type;
                c.file = e->_fullPath_sys;
                c.object = e->_dataU;
                if (auto* t = e->Text()) c.text = *t;
                if (auto* b = e->BytesData()) c.text.assign(b->begin(), b->end());
            }
            seen.push_back(std::move(c));
        };
    }
    std::vector<std::string> Tags() const {
        std::vector<std::string> tags;
        for (const auto& c : seen) tags.push_back(c.tag);
        return tags;
    }
};

}  // namespace

using LoadManager = ResourcesTest;

// No frame is stepped here, so the refusal has to arrive inside Load itself. The manager object is
// created all the same.
TEST_F(LoadManager, EmptyPathCallsBackWithNothingAndMakesTheManager) {
    Calls calls;
    NRes_LoadM::Load("", NResType::Text, calls.Make("a"));
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_TRUE(calls.seen[0].null);
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "文件路径不能为空！"));
    ASSERT_TRUE(NRes_LoadM::I);
    EXPECT_EQ(NRes_LoadM::I->gameObject()->name(), "__ResLoadM");
    EXPECT_EQ(NRes_LoadM::I->transform()->position(), (Engine::Vector3{9000, 0, 0}));
    EXPECT_TRUE(QX::NRes_Load::_infos.empty()) << "no record is taken";
}

// Load and Prepare have to refuse in the same way: one callback with null, one error, no record.
TEST_F(LoadManager, EmptyPathIsRefusedByEveryWayIn) {
    struct Way {
        const char* name;
        std::function<void(const NRes_LoadM::Callback&)> ask;
    };
    const Way ways[] = {
        {"Load", [](const NRes_LoadM::Callback& cb) { NRes_LoadM::Load("", NResType::Bytes, cb); }},
        {"Prepare",
         [](const NRes_LoadM::Callback& cb) {
             // The callback has already run with null by the time Prepare returns its empty
             // record.
             auto record = NRes_LoadM::Prepare("", NResType::Bytes, NResPathType::None, cb);
             EXPECT_FALSE(record) << "no record for an empty path";
             NRes_LoadM::I->_waitLoading.push_back(record);  // what careless game code does with it
         }},
    };
    for (const auto& way : ways) {
        log->Clear();
        // The pool starts empty, so a record that was taken and given back would show up in it
        // below.
        QX::NRes_Load::_infos.clear();
        Calls calls;
        way.ask(calls.Make(way.name));
        ASSERT_EQ(calls.seen.size(), 1u) << way.name;
        EXPECT_TRUE(calls.seen[0].null) << way.name;
        EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "文件路径不能为空！")) << way.name;
        EXPECT_TRUE(QX::NRes_Load::_infos.empty()) << way.name << ": no record is taken";
        // This frame makes the manager meet the empty entry in the held-back list. It must drop it
        // without a second callback and without using a slot.
        Frames(1);
        EXPECT_EQ(calls.seen.size(), 1u) << way.name;
        EXPECT_TRUE(NRes_LoadM::I->_waitLoading.empty()) << way.name;
        EXPECT_EQ(NRes_LoadM::I->InFlight(), 0) << way.name;
    }
}

TEST_F(LoadManager, CachedPathIsAnsweredDuringLoadAndTheRecordIsClearedAfter) {
    auto texture = Engine::Texture2D::Create(2, 2, "t");
    NResBase::AddRes("Images/t.png", texture);
    Calls calls;
    // The answer comes out of the cache before any file is looked up, which is why the record seen
    // by the callback has no file path.
    NRes_LoadM::Load("Images/t.png", NResType::Texture, calls.Make("a"));
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0].object, texture);
    EXPECT_TRUE(calls.seen[0].file.empty());
    // Reading through the old pointer works here because the record now sits in the pool, which
    // holds exactly this one.
    EXPECT_TRUE(calls.seen[0].record->_path.empty()) << "cleared back into the pool";
    EXPECT_EQ(QX::NRes_Load::_infos.size(), 1u);
}

TEST_F(LoadManager, SecondRequestForTheSameFileWaitsAndGetsTheFirstRecord) {
    TestSupport::WriteFile(Streaming("cfg/a.txt"), "hello");
    Calls calls;
    NRes_LoadM::Load("cfg/a.txt", NResType::Text, calls.Make("text"));
    // The kinds differ but the file is the same, so this request joins the first. That already
    // happens before any frame has run: the loading mark is set by Load, not when the load starts.
    NRes_LoadM::Load("cfg/a.txt", NResType::Bytes, calls.Make("bytes"));
    EXPECT_TRUE(calls.seen.empty());
    EXPECT_EQ(NRes_LoadM::I->_dataWait.size(), 1u);
    Frames(3);
    ASSERT_EQ(calls.Tags(), (std::vector<std::string>{"text", "bytes"}));
    // Both callbacks get the very same record, so the one that asked for bytes sees a Text result.
    // A caller cannot rely on getting the kind it asked for when another request for the file came
    // first.
    for (const auto& c : calls.seen) {
        EXPECT_EQ(c.type, NResType::Text) << "the load ran as the first request's kind";
        EXPECT_EQ(c.text, "hello");
        EXPECT_EQ(c.record, calls.seen[0].record);
    }
    EXPECT_TRUE(NRes_LoadM::I->_data_loading.empty());
    EXPECT_EQ(NRes_LoadM::I->InFlight(), 0);
}

TEST_F(LoadManager, AtMostTwentyQueuedLoadsRunAtOnce) {
    Calls calls;
    for (int i = 0; i < 25; ++i) {
        TestSupport::WriteFile(Streaming("d/" + std::to_string(i) + ".bin"), std::to_string(i));
        NRes_LoadM::Load("d/" + std::to_string(i) + ".bin", NResType::Bytes, calls.Make(std::to_string(i)));
    }
    Frames(1);  // bytes loads end at the end of the frame they started in
    EXPECT_EQ(calls.seen.size(), 20u);
    // 25 requests less the 20 slots leaves 5 in the queue.
    EXPECT_EQ(NRes_LoadM::I->_data.size(), 5u);
    Frames(1);
    ASSERT_EQ(calls.seen.size(), 25u);
    // The tags run from 0 to 24 across both frames, so the late five neither overtake nor get
    // reordered.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(calls.seen[static_cast<size_t>(i)].tag, std::to_string(i));
    EXPECT_EQ(NRes_LoadM::I->InFlight(), 0);
}

// Counterpart to the limit of twenty: these loads finish while being started and give the slot
// back before the next one starts, so all 25 fit into one frame.
TEST_F(LoadManager, PackagedResourcesEndInsideTheirOwnStart) {
    Calls calls;
    for (int i = 0; i < 25; ++i) {
        TestSupport::WriteFile(Engine::Application::resourcesPath() + "/txt/r" + std::to_string(i) + ".txt", "r");
        // The request has no extension, although the file on disk is a .txt; this is the packaged
        // form of a path.
        NRes_LoadM::Load("txt/r" + std::to_string(i), NResType::Text, calls.Make(std::to_string(i)));
    }
    Frames(1);
    EXPECT_EQ(calls.seen.size(), 25u);
    for (const auto& c : calls.seen) EXPECT_EQ(c.text, "r");
}

TEST_F(LoadManager, HeldBackRequestsStartOnArrivalAboveTheLimitAndInOrder) {
    Calls calls;
    for (const char* name : {"w1.bin", "w2.bin", "w3.bin"}) {
        TestSupport::WriteFile(Streaming(name), name);
        // Prepare builds the record without starting anything. Once in the held-back list, it
        // starts only after its path appears in _dataLoaded.
        auto record = NRes_LoadM::Prepare(name, NResType::Bytes, NResPathType::None, calls.Make(name));
        NRes_LoadM::I->_waitLoading.push_back(record);
    }
    // The second and third files have arrived but the first has not. The list is served from its
    // front, so w1.bin holds up the other two.
    QX::NUpdateInPlay::_dataLoaded.Add("w2.bin", {});
    QX::NUpdateInPlay::_dataLoaded.Add("w3.bin", {});
    Frames(1);
    EXPECT_EQ(NRes_LoadM::I->_waitLoading.size(), 3u) << "the first one still downloads: none starts";
    EXPECT_TRUE(calls.seen.empty());

    // Twenty bundle loads fill every slot: each waits at least until the routines of the next
    // frame, so they are all in flight when that frame's step runs.
    Calls bundles;
    for (int i = 0; i < 20; ++i) {
        // The content makes each of these loads fail, but a failed load still calls back, and the
        // test needs no more than that.
        TestSupport::WriteFile(Streaming("ab/" + std::to_string(i) + ".ab"), "not a bundle");
        NRes_LoadM::Load("ab/" + std::to_string(i) + ".ab", NResType::AB, bundles.Make("ab"));
    }
    Frames(1);
    EXPECT_EQ(NRes_LoadM::I->InFlight(), 20);
    TestSupport::WriteFile(Streaming("queued.bin"), "q");
    // All twenty slots are taken at this point, so this request has to stay in the ordinary queue.
    NRes_LoadM::Load("queued.bin", NResType::Bytes, calls.Make("queued"));
    // The arrival of the first file frees all three, as the other two were marked earlier. They
    // start and end within the next frame without needing a slot.
    QX::NUpdateInPlay::_dataLoaded.Add("w1.bin", {});
    Frames(1);
    EXPECT_TRUE(NRes_LoadM::I->_waitLoading.empty());
    EXPECT_EQ(calls.Tags(), (std::vector<std::string>{"w1.bin", "w2.bin", "w3.bin"}))
        << "started on top of twenty in flight; the queued one waits for a slot";
    // The bundle loads have ended by now and freed their slots, so the queued request gets its
    // turn.
    Frames(1);
    EXPECT_EQ(calls.Tags().back(), "queued");
    EXPECT_EQ(bundles.seen.size(), 20u);
}

TEST_F(LoadManager, HeldBackRequestReadsTheCopyThatArrived) {
    TestSupport::WriteFile(Streaming("cfg/units.txt"), "shipped");
    Calls calls;
    // At this moment only the shipped copy exists. If the file were chosen here and not at the
    // start of the load, the callback would get "shipped".
    auto record = NRes_LoadM::Prepare("cfg/units.txt", NResType::Text, NResPathType::None, calls.Make("held"));
    NRes_LoadM::I->_waitLoading.push_back(record);
    // A frame without the arrival mark: the request must stay held, or it would read the old copy.
    Frames(1);
    TestSupport::WriteFile(Persistent("cfg/units.txt"), "installed");  // the play-time update installs it
    QX::NUpdateInPlay::_dataLoaded.Add("cfg/units.txt", {});
    Frames(3);
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0].text, "installed");
    EXPECT_EQ(calls.seen[0].file, Persistent("cfg/units.txt"));
}

TEST_F(LoadManager, FailingCallbackIsLoggedAndTheSlotAndMarkAreFreed) {
    TestSupport::WriteFile(Streaming("f.bin"), "f");
    Calls calls;
    // Throws in the middle of ending the load, before the waiter has been served and the
    // bookkeeping checked below is done.
    NRes_LoadM::Load("f.bin", NResType::Bytes, [](NL_Info*) { throw std::runtime_error("game bug"); });
    // Same file, so this request waits on the failing one and depends on the manager carrying on
    // after the exception.
    NRes_LoadM::Load("f.bin", NResType::Bytes, calls.Make("waiter"));
    Frames(1);
    // clang-format off
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "文件加载结束，运行错误：f.bin  " + Streaming("f.bin") + "   \r\n"));
    // clang-format on
    EXPECT_TRUE(log->AnyContaining(Engine::LogLevel::Error, "game bug"));
    EXPECT_EQ(calls.Tags(), (std::vector<std::string>{"waiter"})) << "the waiter is still called";
    // A slot or mark left behind would lower the limit for later loads or make later requests for
    // this file wait without end.
    EXPECT_EQ(NRes_LoadM::I->InFlight(), 0);
    EXPECT_TRUE(NRes_LoadM::I->_data_loading.empty());
}

// The loading mark is the manager's own: a callback that rewrites the record it is handed
// neither leaves the file marked as loading for ever nor frees another file's mark.
TEST_F(LoadManager, ACallbackThatRewritesItsRecordLeavesTheFileLoadable) {
    TestSupport::WriteFile(Streaming("r.bin"), "r");
    TestSupport::WriteFile(Streaming("s.bin"), "s");
    Calls calls;
    // Points the record at the other file while that one is loading too. If the mark were removed
    // by the path in the record, r.bin would stay marked and s.bin would lose its mark early.
    NRes_LoadM::Load("r.bin", NResType::Bytes, [s = Streaming("s.bin")](NL_Info* e) { e->_fullPath_sys = s; });
    NRes_LoadM::Load("s.bin", NResType::Bytes, calls.Make("s"));
    // Waits on the mark of s.bin, so it is answered after "s" only if that mark was left alone.
    NRes_LoadM::Load("s.bin", NResType::Bytes, calls.Make("s waiter"));
    Frames(2);
    ASSERT_EQ(calls.Tags(), (std::vector<std::string>{"s", "s waiter"}));
    for (const auto& c : calls.seen) EXPECT_EQ(c.text, "s") << c.tag;
    EXPECT_TRUE(NRes_LoadM::I->_data_loading.empty());
    EXPECT_TRUE(NRes_LoadM::I->_dataWait.empty());

    calls.seen.clear();
    // Loads only if the mark of r.bin was removed; otherwise it would wait for a load that has
    // already ended.
    NRes_LoadM::Load("r.bin", NResType::Bytes, calls.Make("again"));
    Frames(2);
    ASSERT_EQ(calls.Tags(), (std::vector<std::string>{"again"}));
    EXPECT_EQ(calls.seen[0].text, "r");
}

// Bytes are read from the file-system path, so the manager builds no URL form for them; the
// kinds read through web requests keep theirs.
TEST_F(LoadManager, OnlyKindsReadThroughWebRequestsGetTheUrlForm) {
    TestSupport::WriteFile(Streaming("u/a.txt"), "a");
    const std::pair<NResType, bool> cases[] = {{NResType::Bytes, false}, {NResType::Text, true}};
    for (const auto& [kind, url] : cases) {
        // Differs from each value the callback can store, so a callback that never runs is told
        // apart from an empty URL.
        std::string www = "not called";
        NRes_LoadM::Load("u/a.txt", kind, [&www](NL_Info* e) { www = e ? e->_fullPath_www : "null"; });
        // Three frames are enough for both kinds, although bytes need fewer.
        Frames(3);
        EXPECT_EQ(www, url ? QX::NDir::WWW_StreamingAssets + "u/a.txt" : "") << QX::detail::Name(kind);
    }
}

namespace {
// Changes the scene late in the frame: after the manager started its loads, before they end.
class SceneChanger : public Engine::Behaviour {
public:
    // Makes the change happen once: LateUpdate lowers it before acting, so later frames pass
    // untouched.
    bool armed = false;
    // Stays at -1 if LateUpdate never acted.
    int inFlightBefore = -1;
    void LateUpdate() override {
        if (!armed) return;
        armed = false;
        // Must be read before the change, which sets the number back to zero.
        inFlightBefore = NRes_LoadM::I->InFlight();
        NRes_LoadM::ChangeScene();
    }
};
}  // namespace

TEST_F(LoadManager, ChangeSceneDropsLoadsInFlight) {
    TestSupport::WriteFile(Streaming("c.bin"), "c");
    TestSupport::WriteFile(Streaming("d.bin"), "d");
    auto changer = Engine::GameObject::Create("changer")->AddComponent<SceneChanger>();
    Calls calls;
    NRes_LoadM::Load("c.bin", NResType::Bytes, calls.Make("dropped"));
    // Waits on the first load of c.bin and takes no slot, so three requests give only two loads in
    // flight.
    NRes_LoadM::Load("c.bin", NResType::Text, calls.Make("dropped waiter"));
    NRes_LoadM::Load("d.bin", NResType::Bytes, calls.Make("dropped"));
    changer->armed = true;
    Frames(3);
    EXPECT_EQ(changer->inFlightBefore, 2);
    EXPECT_TRUE(calls.seen.empty()) << "no callback of a dropped load runs";
    EXPECT_EQ(NRes_LoadM::I->InFlight(), 0);
    EXPECT_TRUE(NRes_LoadM::I->_dataWait.empty());

    // Answered only if the change also removed the loading mark of c.bin, not just its callbacks.
    NRes_LoadM::Load("c.bin", NResType::Bytes, calls.Make("again"));
    Frames(2);
    EXPECT_EQ(calls.Tags(), (std::vector<std::string>{"again"}));
}

TEST_F(LoadManager, LoadAfterDisposeMakesANewManager) {
    Calls calls;
    // An empty path is the cheapest way to get a manager, as it creates one without loading
    // anything.
    NRes_LoadM::Load("", NResType::Text, calls.Make("a"));
    // A copy of the reference, not a second owner: it turns false once the object is disposed,
    // just as the static one does.
    auto first = NRes_LoadM::I;
    NRes_LoadM::I->Dispose();
    EXPECT_FALSE(first);
    EXPECT_FALSE(NRes_LoadM::I);
    NRes_LoadM::Load("", NResType::Text, calls.Make("b"));
    EXPECT_TRUE(NRes_LoadM::I);
}

TEST_F(LoadManager, KindsWithoutALoaderEndAtOnceWithAnError) {
    TestSupport::WriteFile(Streaming("s/x.scene"), "s");
    Calls calls;
    NRes_LoadM::Load("s/x.scene", NResType::Scene, calls.Make("scene"));
    // Text could be loaded, but this request joined the one for Scene and so shares its failure.
    NRes_LoadM::Load("s/x.scene", NResType::Text, calls.Make("waiter"));
    Frames(1);
    EXPECT_EQ(calls.Tags(), (std::vector<std::string>{"scene", "waiter"}));
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "文件加载错误：s/x.scene  " + Streaming("s/x.scene") +
                                                           "   \r\nno loader for the kind Scene"));
    EXPECT_EQ(NRes_LoadM::I->InFlight(), 0);
}

TEST_F(LoadManager, ConvenienceLoadsAnswerNothingAtOnceForWhatCannotLoad) {
    std::vector<std::string> got;
    // Both of these answer before returning: the first for its empty path, the second because the
    // persistent file does not exist yet. No frame lies between them and the check.
    NResBase::Load_Text("", [&](std::optional<std::string> t) { got.push_back(t ? "text" : "null"); });
    NResBase::Load_Bytes("verDataNew.bytes", NResPathType::PersistentDataPath,
                         [&](std::optional<std::vector<std::uint8_t>> b) { got.push_back(b ? "bytes" : "null"); });
    EXPECT_EQ(got, (std::vector<std::string>{"null", "null"}));

    // With the file in place, the same request goes the normal way and is answered a frame later.
    TestSupport::WriteFile(Persistent("verDataNew.bytes"), "v");
    NResBase::Load_Bytes("verDataNew.bytes", NResPathType::PersistentDataPath,
                         [&](std::optional<std::vector<std::uint8_t>> b) {
                             got.push_back(b ? std::string(b->begin(), b->end()) : "null");
                         });
    Frames(1);
    EXPECT_EQ(got.back(), "v");
}

// Each kind has a pool of its own, a kind outside the enumeration too, apart from every other.
TEST(LoaderPools, EachKindHasAPoolOfItsOwn) {
    QX::detail::KindTable<std::vector<int>> pools;
    EXPECT_TRUE(pools.empty());
    const auto outside = static_cast<NResType>(99), negative = static_cast<NResType>(-1);
    const NResType kinds[] = {NResType::None, NResType::Text, NResType::BehaviorTree, outside, negative};
    // Each pool gets its own index. If two kinds shared a pool, it would hold two numbers; 99 and
    // -1 must also stay apart from each other.
    for (int i = 0; i < 5; ++i) pools[kinds[i]].push_back(i);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pools[kinds[i]], std::vector<int>{i}) << i;
    // Asking for a pool that was never filled gives an empty one, which must not count when the
    // table is tested for emptiness.
    EXPECT_TRUE(pools[NResType::Bytes].empty());
    // Empties the first four, including the one for 99, so only the pool for -1 still holds its
    // number 4.
    for (int i = 0; i < 4; ++i) pools[kinds[i]].clear();
    EXPECT_FALSE(pools.empty()) << "the pool of a kind outside the enumeration still holds one";
    pools[negative].clear();
    EXPECT_TRUE(pools.empty());
}

TEST_F(LoadManager, RecordsAndLoadersArePooled) {
    TestSupport::WriteFile(Streaming("p.bin"), "p");
    Calls calls;
    NRes_LoadM::Load("p.bin", NResType::Bytes, calls.Make("1"));
    Frames(1);
    // After the load, its loader lies in the pool of its kind, ready for the next request.
    ASSERT_EQ(QX::NRes_Load::_data[NResType::Bytes].size(), 1u);
    auto loader = QX::NRes_Load::_data[NResType::Bytes].front();
    EXPECT_FALSE(loader->_d) << "an idle loader holds no request";
    NRes_LoadM::Load("p.bin", NResType::Bytes, calls.Make("2"));
    Frames(1);
    // The same loader served both requests; a new one would have a different address.
    EXPECT_EQ(QX::NRes_Load::_data[NResType::Bytes].front(), loader);
    EXPECT_EQ(calls.seen[0].record, calls.seen[1].record) << "the record came back from the pool";
}
