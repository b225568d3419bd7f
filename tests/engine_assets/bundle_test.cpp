// Asset bundles: the file format, the writer's checks, and the objects a bundle makes. The
// asynchronous opening is in bundle_async_test.cpp.

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "AssetTest.h"
#include "engine/core/Transform.h"
#include "engine/net/Url.h"

namespace AssetTests {
namespace {

using Engine::AssetBundle;
using Engine::AssetKind;
using Engine::BundleBuildError;
using Engine::Bytes;
using Engine::Material;
using Engine::Object;
using Engine::ObjectTemplate;
using Engine::Ref;
using Engine::Shader;
using Engine::Texture2D;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Checks asset bundles from both ends: what the writer refuses, what the reader accepts or
// rejects, and which engine objects an opened bundle hands out. The object tests write the shared
// fixture bundle into the temporary folder and open it with AssetBundle::LoadFromFile, while the
// format tests mostly build bytes in memory and give them to ReadBundle, which returns plain
// contents or an error text. Bytes that need hand-made wire data come from the helpers Header,
// Field and BundleOfMessage. The base class clears the shader registry and resets the tree factory
// around each test, so a test that registers something must do so itself, before the load that
// needs it.
class BundleTest : public AssetTest {
protected:
    // The path depends only on the name, so a second call with the same name in one test writes to
    // the same file again.
    std::string WriteFixture(const std::string& name = "fixture.ab") {
        const std::string path = dir / name;
        FixtureWriter().WriteFile(path);
        return path;
    }
    // A function that returns a value cannot use the ASSERT macros, so a failed open is recorded
    // and an empty Ref comes back. The calling test then carries on with that empty Ref.
    Ref<AssetBundle> OpenFixture() {
        std::string error;
        auto bundle = AssetBundle::LoadFromFile(WriteFixture(), &error);
        EXPECT_TRUE(bundle) << error;
        return bundle;
    }
};

// The file name holds a space and a bare percent sign, the two characters that show whether the
// URL form is escaped and unescaped exactly once. The percent must become %25, or the text after
// it could be taken for an escape.
TEST_F(BundleTest, OpensByPathAndByFileUrlAndListsInBundleOrder) {
    const std::string path = WriteFixture("with space %.ab");
    const std::string url = Engine::Url::PathToFileUrl(path);
    ASSERT_THAT(url, HasSubstr("with%20space%20%25.ab"));
    for (const std::string& source : {path, url}) {
        std::string error;
        auto bundle = AssetBundle::LoadFromFile(source, &error);
        ASSERT_TRUE(bundle) << source << ": " << error;
        // The name is the last part of the path in its plain form, so opening by URL must not
        // leave %20 or %25 in it.
        EXPECT_EQ(bundle->name(), "with space %.ab");
        EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAreArray(FixtureNames()));
        EXPECT_EQ(bundle->mainAssetName(), "ui/panel");
        EXPECT_TRUE(bundle->Contains("cfg/units"));
        // "cfg" is only the leading part of "cfg/units": Contains compares whole names and does
        // not treat the slash as a folder.
        EXPECT_FALSE(bundle->Contains("cfg"));
        bundle->Unload(true);
    }
}

// An asset is found by kind and name together, and repeated requests, single or for all, must give
// the same object. The comparisons of Refs check identity, those of pixels and numbers check that
// the content survived writing and reading.
TEST_F(BundleTest, LoadsByKindAndNameAndGivesTheSameObjectAgain) {
    auto bundle = OpenFixture();
    auto textures = bundle->LoadAllAssets<Texture2D>();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0]->name(), "ui/icon");
    EXPECT_EQ(textures[1]->name(), "ui/photo");
    // PNG is lossless, so the pixels can be compared exactly. The photo is a JPEG, which changes
    // pixel values, and so only its width is checked.
    EXPECT_EQ(textures[0]->image().rgba, Pattern(6, 4).rgba);
    EXPECT_EQ(textures[1]->width(), 32);

    // One name, two kinds: the kind asked for decides.
    auto icon = bundle->LoadAsset<Texture2D>("ui/icon");
    auto sprite = bundle->LoadAsset<Engine::Sprite>("ui/icon");
    EXPECT_EQ(icon, textures[0]);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture(), icon);
    EXPECT_EQ(sprite->rect(), (Engine::Rect{1, 1, 3, 2}));
    // The sprite source gives no pivot, so the middle of the rect is expected, in pixels from the
    // rect's own corner: 3 / 2 = 1.5 and 2 / 2 = 1.
    EXPECT_EQ(sprite->pivot(), (Engine::Vector2{1.5f, 1}));
    EXPECT_EQ(sprite->pixelsPerUnit(), 50);
    EXPECT_EQ(sprite->meshType(), Engine::SpriteMeshType::FullRect);
    EXPECT_EQ(bundle->LoadAsset<Object>("ui/icon"), icon) << "any kind: the first of the name";
    EXPECT_EQ(bundle->LoadAsset<Engine::Texture>("ui/photo"), textures[1]) << "by a base class";
    // The name exists, but under other kinds: a mismatch gives an empty Ref and not an object of
    // the wrong type.
    EXPECT_FALSE(bundle->LoadAsset<Material>("ui/icon"));
    EXPECT_FALSE(bundle->LoadAsset<Texture2D>("ui/none"));

    // The three are glow, plain and orphan. Orphan counts although no shader of its name exists
    // anywhere.
    EXPECT_EQ(bundle->LoadAllAssets<Material>().size(), 3u);
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), FixtureNames().size());
    // Names repeat across kinds ("ui/icon" and "fx/spin" stand twice), so the check goes by
    // position and not by looking a name up.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->name(), FixtureNames()[i]) << i;
    EXPECT_EQ(all[0], icon);

    auto text = bundle->LoadAsset<Engine::TextAsset>("cfg/units");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "{\"units\": 3}");
    auto clip = bundle->LoadAsset<Engine::AudioClip>("audio/click");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    // Samples are counted per channel: Tone pushes 1600 floats for two channels, which makes 800,
    // and 800 / 8000 per second gives the 0.1 s below.
    EXPECT_EQ(clip->samples(), 800u);
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    auto spin = bundle->LoadAsset<Engine::AnimationClip>("fx/spin");
    ASSERT_TRUE(spin);
    EXPECT_FLOAT_EQ(spin->length(), 1.5f);
    EXPECT_FLOAT_EQ(spin->frameRate(), 24);
    EXPECT_TRUE(spin->isLooping());
    auto mesh = bundle->LoadAsset<Engine::Mesh>("fx/quad");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices.size(), 3u);
    EXPECT_THAT(mesh->triangles, ElementsAre(0, 1, 2));
}

// A material's shader is looked up in three steps: in the bundle, then in the application's
// registry, then made new under the wanted name. The three materials of the fixture each end at a
// different step.
TEST_F(BundleTest, MaterialsResolveShadersAndTexturesAsTheBundleSays) {
    // Its default for _Steps is 1 while the material "ui/plain" sets 7, so the value read later
    // tells the two apart. It is registered before the materials load, since the lookup by name
    // has to find it.
    auto registered = Shader::Create("App/Registered", {{"_Steps", Engine::ShaderPropertyType::Int, 1}});
    Shader::Register(registered);
    auto bundle = OpenFixture();

    auto glow = bundle->LoadAsset<Material>("ui/glow");
    ASSERT_TRUE(glow);
    auto ownShader = bundle->LoadAsset<Shader>("UI/Glow");
    EXPECT_EQ(glow->shader(), ownShader) << "the bundle's shader first";
    EXPECT_FALSE(Shader::Find("UI/Glow")) << "bundle shaders are not registered";
    EXPECT_EQ(glow->GetTexture("_MainTex"), bundle->LoadAsset<Texture2D>("ui/icon"));
    EXPECT_EQ(glow->GetTextureScale(Engine::PropertyToID("_MainTex")), (Engine::Vector2{2, 3}));
    EXPECT_EQ(glow->GetTextureOffset(Engine::PropertyToID("_MainTex")), (Engine::Vector2{0.5f, 0.25f}));
    EXPECT_FLOAT_EQ(glow->GetFloat("_Strength"), 2.5f);
    EXPECT_EQ(glow->GetColor("_Color"), (Engine::Color{1, 0.5f, 0.25f, 1})) << "the shader's default";
    // The material does not set _Steps, so the 3 comes from the default in the bundle's shader, as
    // the colour above does.
    EXPECT_EQ(glow->GetInt("_Steps"), 3);
    // The shader declares no _Offset. A value the material sets is kept all the same and can be
    // read back.
    EXPECT_EQ(glow->GetVector("_Offset"), (Engine::Vector4{1, 2, 3, 4}));
    EXPECT_TRUE(glow->HasFloat(Engine::PropertyToID("_Strength")));
    EXPECT_EQ(ownShader->FindProperty(Engine::PropertyToID("_Strength"))->rangeMax, 4);

    auto plain = bundle->LoadAsset<Material>("ui/plain");
    EXPECT_EQ(plain->shader(), registered) << "then the application's";
    EXPECT_EQ(plain->GetInt("_Steps"), 7);

    auto orphan = bundle->LoadAsset<Material>("ui/orphan");
    ASSERT_TRUE(orphan->shader()) << "else a new one of that name";
    EXPECT_EQ(orphan->shader()->name(), "Nobody/Has");
    // The stand-alone shader belongs to this material alone; putting it in the registry would let
    // a later lookup by that name find an empty shader.
    EXPECT_FALSE(Shader::Find("Nobody/Has"));
}

// The template's references must become the same objects that LoadAsset gives, and the children
// must keep the order in which the source lists them, because they are reached here by index.
TEST_F(BundleTest, MainAssetIsATemplateThatInstantiatesItsTree) {
    auto bundle = OpenFixture();
    auto main = bundle->mainAsset();
    auto panel = Engine::RefCast<ObjectTemplate>(main);
    ASSERT_TRUE(panel);
    EXPECT_EQ(bundle->LoadAllAssets<ObjectTemplate>().front(), panel);
    EXPECT_EQ(panel->name(), "ui/panel");

    auto root = panel->Instantiate();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "panel") << "an unnamed root takes the asset's last segment";
    auto renderer = root->GetComponent<Engine::MeshRenderer>();
    ASSERT_TRUE(renderer);
    // The empty material name still takes up a slot, so the list has two entries and the positions
    // of the materials match the source.
    ASSERT_EQ(renderer->sharedMaterials.size(), 2u);
    EXPECT_EQ(renderer->sharedMaterials[0], bundle->LoadAsset<Material>("ui/glow"));
    EXPECT_FALSE(renderer->sharedMaterials[1]) << "an empty slot stays empty";

    auto* transform = root->transform();
    ASSERT_EQ(transform->childCount(), 3u);
    auto shadow = transform->GetChild(0)->gameObject();
    EXPECT_EQ(shadow->name(), "Shadow");
    EXPECT_EQ(transform->GetChild(0)->localPosition(), (Engine::Vector3{1, 2, 3}));
    ASSERT_TRUE(shadow->GetComponent<Engine::Projector>());
    EXPECT_EQ(shadow->GetComponent<Engine::Projector>()->material, bundle->LoadAsset<Material>("ui/plain"));
    auto spinner = transform->GetChild(1)->gameObject();
    // An inactive child is still created, with its components and its controller; only its own
    // active flag is off.
    EXPECT_FALSE(spinner->activeSelf());
    EXPECT_EQ(transform->GetChild(1)->localScale(), (Engine::Vector3{2, 2, 2}));
    ASSERT_TRUE(spinner->GetComponent<Engine::Animator>());
    EXPECT_EQ(spinner->GetComponent<Engine::Animator>()->runtimeAnimatorController,
              bundle->LoadAsset<Engine::RuntimeAnimatorController>("fx/spin"));
    auto idle = transform->GetChild(2)->gameObject();
    ASSERT_TRUE(idle->GetComponent<Engine::Animator>());
    EXPECT_FALSE(idle->GetComponent<Engine::Animator>()->runtimeAnimatorController) << "an animator without one";

    // A second instance shares the materials and is a tree of its own.
    auto second = panel->Instantiate();
    EXPECT_NE(second, root);
    EXPECT_EQ(second->GetComponent<Engine::MeshRenderer>()->sharedMaterials[0], renderer->sharedMaterials[0]);
}

// The first block runs without an application factory and destroys its bundle and tree before the
// second part sets one, so the tree made there cannot be mistaken for the factory's.
TEST_F(BundleTest, BehaviourTreesAreMadeByTheApplicationsFactory) {
    {
        auto bundle = OpenFixture();
        auto tree = bundle->LoadAsset<Engine::BehaviorTreeAssetBase>("bdt/map1");
        ASSERT_TRUE(tree);
        EXPECT_TRUE(Engine::RefCast<Engine::PlainBehaviorTreeAsset>(tree)) << "the engine's default";
        EXPECT_EQ(tree->data(), "<tree root=\"Sequence\"/>");
        bundle->Unload(true);
    }
    std::vector<std::string> asked;
    AssetBundle::SetBehaviorTreeFactory([&](std::string name) -> Ref<Engine::BehaviorTreeAssetBase> {
        // The name is copied into the list first, because the next line moves it away.
        asked.push_back(name);
        return Engine::New<GameTree>(std::move(name));
    });
    auto bundle = OpenFixture();
    auto tree = bundle->LoadAsset<GameTree>("bdt/map1");
    ASSERT_TRUE(tree) << "asked for by the application's class";
    EXPECT_EQ(tree->name(), "bdt/map1");
    EXPECT_EQ(tree->data(), "<tree root=\"Sequence\"/>");
    EXPECT_EQ(bundle->LoadAllAssets<GameTree>().size(), 1u);
    // Two requests, one by name and one for all of the class, lead to a single call of the
    // factory: the second is answered with the object already made.
    EXPECT_THAT(asked, ElementsAre("bdt/map1")) << "made once";
}

// Runs once for each argument of Unload. With false the loaded objects outlive the bundle; with
// true they are destroyed, and the Refs still held here turn false, which is what the casts to
// bool read.
TEST_F(BundleTest, UnloadKeepsOrDestroysWhatWasLoaded) {
    for (bool destroy : {false, true}) {
        auto bundle = OpenFixture();
        auto panel = bundle->LoadAsset<ObjectTemplate>("ui/panel");  // makes its materials too
        auto icon = bundle->LoadAsset<Texture2D>("ui/icon");
        auto orphanShader = bundle->LoadAsset<Material>("ui/orphan")->shader();
        // Instantiated before the unload, so the scene object already holds the bundle's materials
        // when they are kept or destroyed.
        auto instance = panel->Instantiate();
        bundle->Unload(destroy);
        EXPECT_FALSE(bundle) << "the bundle itself is gone";
        EXPECT_EQ(static_cast<bool>(panel), !destroy);
        EXPECT_EQ(static_cast<bool>(icon), !destroy);
        EXPECT_EQ(static_cast<bool>(orphanShader), !destroy) << "the shader it made for its material too";
        EXPECT_TRUE(instance) << "instances are the scene's, not the bundle's";
        auto materials = instance->GetComponent<Engine::MeshRenderer>()->sharedMaterials;
        // The instance keeps its list of slots in both rounds. After Unload(true) the slot is
        // still there, but the Ref in it is empty.
        EXPECT_EQ(static_cast<bool>(materials[0]), !destroy);
        // Unload leaves instances alone, so this one has to be removed by hand before the next
        // round.
        Engine::DestroyImmediate(instance);
    }
}

// The bundle remembers what it has made, but a remembered object that was destroyed must not be
// handed out: the second load has to notice this and decode the picture again.
TEST_F(BundleTest, AnAssetDestroyedSinceItsLoadIsMadeAnew) {
    auto bundle = OpenFixture();
    auto first = bundle->LoadAsset<Texture2D>("ui/icon");
    Engine::DestroyImmediate(first);
    auto second = bundle->LoadAsset<Texture2D>("ui/icon");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->image().rgba, Pattern(6, 4).rgba) << "decoded again from the bundle";
}

// ---- The file format ----

Bytes Header(uint32_t version) {
    // A bundle starts with 4 magic bytes and the version as 4 bytes, lowest first, so Header(2)
    // ends in 02 00 00 00. The compressed stream follows from byte 8 on.
    Bytes out(Engine::BundleMagic, Engine::BundleMagic + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(version >> (8 * i)));
    return out;
}

// Each kind of damage must be told apart by its own reason, so that a cut file is reported as
// truncated and not as corrupt, and a foreign version is named before the stream is looked at.
TEST_F(BundleTest, NonBundlesTruncatedAndForeignVersionsGiveNoBundle) {
    const Bytes good = FixtureWriter().Build();
    ASSERT_TRUE(Engine::ReadBundle(good));
    struct Case {
        std::string what;
        Bytes bytes;
        std::string reason;
    };
    // Rows 6, 7 and 8 are completed below by their index. A row added above them shifts those
    // numbers, so new rows belong after them.
    std::vector<Case> cases = {
        {"empty", {}, "no bundle magic"},
        {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, "no bundle magic"},
        {"a PNG", Engine::EncodePng(Pattern(2, 2)), "no bundle magic"},
        {"the header only", Bytes(good.begin(), good.begin() + 8), "truncated"},
        {"a newer version", Header(2), "version 2"},
        {"version 0", Header(0), "version 0"},
        {"a stream that is no zlib", Header(1), "corrupt"},
        {"compressed bytes that are no message", {}, "does not parse"},
        {"bytes after the stream", good, "bytes follow"},
    };
    // A zlib stream names its method in the low four bits of its first byte, 8 for deflate. A
    // first byte of 1 is refused at once, so the reason is corrupt and not truncated.
    cases[6].bytes.insert(cases[6].bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    {
        // A sound zlib stream of bytes that do not parse as the message (wire type 7).
        const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff, 0x07};
        // compressBound gives the worst-case size and compress then sets size to the bytes really
        // written. Only that many are appended below, or the leftover zeros would count as bytes
        // after the stream.
        Bytes stream(compressBound(sizeof junk));
        uLongf size = stream.size();
        ASSERT_EQ(compress(stream.data(), &size, junk, sizeof junk), Z_OK);
        cases[7].bytes = Header(1);
        cases[7].bytes.insert(cases[7].bytes.end(), stream.begin(), stream.begin() + static_cast<long>(size));
    }
    cases[8].bytes.push_back(0);
    // Cuts one byte into the stream, in the middle, and just before the last byte. The last cut
    // loses only a part of the checksum that ends a zlib stream, which a reader that stops at the
    // end of the data would overlook.
    for (size_t cut : {size_t{9}, good.size() / 2, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut), "truncated"});
    // Each case goes through both ways in: ReadBundle must name the reason, and LoadFromFile must
    // also name the file.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Engine::ReadBundle(c.bytes, &error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
        const std::string path = dir / "case.ab";
        TestSupport::WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_FALSE(AssetBundle::LoadFromFile(path, &error)) << c.what;
        EXPECT_THAT(error, HasSubstr(path)) << c.what;
    }
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "missing.ab", &error));
    EXPECT_THAT(error, HasSubstr("cannot open"));
    // A device would be read without end and a pipe wait for a writer: neither is opened.
    const std::string pipe = dir / "pipe.ab";
    // The pipe has no writer, so an attempt to open it for reading in the usual blocking way would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), pipe}) {
        EXPECT_FALSE(AssetBundle::LoadFromFile(path, &error)) << path;
        EXPECT_EQ(error, path + " is not a regular file") << path;
    }
}

// Each limit is exceeded alone while the others stay ample, so the reason shows which one stopped
// the read. The limits are inclusive: 4 assets pass with a limit of 4.
TEST_F(BundleTest, ReaderRefusesBundlesPastItsLimitsBeforeMakingTheirAssets) {
    // Four text assets of 1,000 bytes each and a main asset.
    Engine::BundleContents contents;
    contents.mainAsset = "t3";
    for (int i = 0; i < 4; ++i)
        contents.assets.push_back({"t" + std::to_string(i), Engine::AssetData::Text{Bytes(1000, 'x')}});
    const Bytes bytes = Engine::WriteBundle(contents);
    struct Case {
        const char* what;
        std::size_t maxAssets, maxParsedBytes, maxMessageBytes;
        const char* reason;  // nullptr: it reads
    };
    const std::size_t ample = std::size_t{1} << 20;
    // The four texts hold 4,000 bytes together, past both 2,500 and 3,000. Runs of one letter
    // compress to far less than that, so the message limit has to apply to the unpacked size.
    const Case cases[] = {
        {"within every limit", 4, ample, ample, nullptr},
        {"one asset too many", 3, ample, ample, "more than 3 assets"},
        {"parsed assets too large", 4, 2500, ample, "more than 2500 bytes"},
        {"the message too large", 4, ample, 3000, "more than the limit of 3000 bytes"},
    };
    for (const auto& c : cases) {
        Engine::BundleReadOptions options;
        options.maxAssets = c.maxAssets;
        options.maxParsedBytes = c.maxParsedBytes;
        options.maxMessageBytes = c.maxMessageBytes;
        std::string error;
        auto read = Engine::ReadBundle(bytes, &error, options);
        if (!c.reason) {
            ASSERT_TRUE(read) << c.what << ": " << error;
            EXPECT_EQ(read->mainAsset, "t3");
            ASSERT_EQ(read->assets.size(), 4u);
            EXPECT_EQ(read->assets[2].name, "t2");
            continue;
        }
        EXPECT_FALSE(read) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
    }
    // Many tiny assets, a few bytes each in the stream: refused by the default count.
    Engine::BundleContents tiny;
    // The loop runs up to and including the maximum, so it makes one asset too many. Removing one
    // further down leaves exactly the maximum, which must read.
    for (std::size_t i = 0; i <= Engine::BundleReadOptions::DefaultMaxAssets; ++i)
        tiny.assets.push_back({"a" + std::to_string(i), Engine::AssetData::Text{}});
    std::string error;
    EXPECT_FALSE(Engine::ReadBundle(Engine::WriteBundle(tiny), &error));
    EXPECT_THAT(error,
                HasSubstr("more than " + std::to_string(Engine::BundleReadOptions::DefaultMaxAssets) + " assets"));
    tiny.assets.pop_back();
    EXPECT_TRUE(Engine::ReadBundle(Engine::WriteBundle(tiny), &error)) << error;
}

// A length-delimited field of the protobuf wire format (field numbers below 16, short payloads
// or not).
std::string Field(int number, const std::string& payload) {
    // The tag is the field number shifted by three, with wire type 2 for length-delimited: field 1
    // gives 0x0a, field 2 gives 0x12. From number 16 on the tag would need a second byte.
    std::string out(1, static_cast<char>(number << 3 | 2));
    // The length is a varint: seven bits at a time, lowest first, with the high bit set while more
    // follow. 300 becomes 0xac 0x02. There is no condition in the loop head, so that an empty
    // payload still writes its length of 0.
    for (std::size_t n = payload.size();; n >>= 7) {
        out.push_back(static_cast<char>((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
        if (n <= 0x7f) break;
    }
    return out + payload;
}

// A bundle file around a message given as wire bytes.
Bytes BundleOfMessage(const std::string& message) {
    // Packs the message as the writer would, but without building it from assets, so repeated,
    // reordered or broken fields can reach the reader.
    Bytes out = Header(1);
    Bytes stream(compressBound(message.size()));
    uLongf size = stream.size();
    EXPECT_EQ(compress(stream.data(), &size, reinterpret_cast<const Bytef*>(message.data()), message.size()), Z_OK);
    out.insert(out.end(), stream.begin(), stream.begin() + static_cast<long>(size));
    return out;
}

// The reader must follow protobuf's merging rules: a repeated single field keeps the last value,
// repeated messages of the same kind merge, and another kind in the same choice discards what came
// before.
TEST_F(BundleTest, AssetFieldsReadAsTheMessageSaysInAnyOrder) {
    // Asset fields: name 1, text 2, texture 3, sprite 4; a text's or texture's data is field 1.
    const std::string name = Field(1, "a");
    auto text = [](const std::string& data) { return Field(2, Field(1, data)); };
    struct Case {
        const char* what;
        std::string asset;
        AssetKind kind;
        std::string data;  // of a text or texture
    };
    const Case cases[] = {
        {"the last data of one kind counts", name + text("one") + text("two"), AssetKind::Text, "two"},
        {"a second message without data keeps the first's", name + text("one") + Field(2, ""), AssetKind::Text, "one"},
        {"a later kind replaces the text", name + text("one") + Field(4, Field(1, "t")), AssetKind::Sprite, ""},
        {"a text replaces an earlier kind", name + Field(4, Field(1, "t")) + text("x"), AssetKind::Text, "x"},
        {"another kind's data does not carry over", name + Field(3, Field(1, "pic")) + Field(2, ""), AssetKind::Text,
         ""},
        {"the name after the data", text("late") + name, AssetKind::Text, "late"},
    };
    Engine::BundleReadOptions options;
    options.decode = false;
    for (const auto& c : cases) {
        std::string error;
        // In the outer message, field 1 is the main asset's name and field 2 holds an asset.
        auto read = Engine::ReadBundle(BundleOfMessage(Field(1, "a") + Field(2, c.asset)), &error, options);
        ASSERT_TRUE(read) << c.what << ": " << error;
        ASSERT_EQ(read->assets.size(), 1u) << c.what;
        const auto& asset = read->assets[0];
        EXPECT_EQ(asset.name, "a") << c.what;
        EXPECT_EQ(read->mainAsset, "a") << c.what;
        ASSERT_EQ(asset.kind(), c.kind) << c.what;
        // The size is that of the asset's whole wire form, including data that was later replaced.
        // For the first row that is 3 bytes of name and 7 for each of the two texts, 17 in all.
        EXPECT_EQ(asset.size, c.asset.size()) << c.what;
        if (auto* t = std::get_if<Engine::AssetData::Text>(&asset.data)) {
            EXPECT_EQ(std::string(t->bytes.begin(), t->bytes.end()), c.data) << c.what;
        }
    }
    // A data length past the asset's end, and a name that is no UTF-8: no bundle.
    std::string error;
    std::string cut = name + text("abc");
    // The asset ends in 0a 03 61 62 63, so the fourth byte from the end is the length of the data.
    // The outer lengths stay correct, and only the innermost field runs past its end.
    cut[cut.size() - 4] = 9;  // the data says 9 bytes; 3 follow
    EXPECT_FALSE(Engine::ReadBundle(BundleOfMessage(Field(2, cut)), &error, options));
    EXPECT_THAT(error, HasSubstr("does not parse"));
    // The byte 0xff does not occur in UTF-8, and protobuf refuses such bytes in a string field.
    EXPECT_FALSE(Engine::ReadBundle(BundleOfMessage(Field(2, Field(1, "\xff\xfe") + text("x"))), &error, options));
    EXPECT_THAT(error, HasSubstr("does not parse"));
}

TEST_F(BundleTest, ALargeTextIsHeldOnceAtItsSize) {
    // One text of 64 MiB (larger than protobuf reserves a string for at once): its parsed form
    // is its bytes and a little more, not a string grown bit by bit to up to twice that.
    Engine::BundleContents contents;
    const std::size_t size = std::size_t{64} << 20;
    Bytes bytes(size, 'z');
    // One differing byte away from both ends makes a shifted or lost piece show in the comparison,
    // which a block of equal bytes would hide.
    bytes[size / 3] = 'a';
    contents.assets.push_back({"big", Engine::AssetData::Text{bytes}});
    Engine::BundleReadOptions options;
    // Only 4 KiB are left above the text itself, so a buffer that grows by doubling, or a second
    // copy counted with it, would go past the limit.
    options.maxParsedBytes = size + 4096;
    std::string error;
    auto read = Engine::ReadBundle(Engine::WriteBundle(contents), &error, options);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(std::get<Engine::AssetData::Text>(read->assets[0].data).bytes, bytes);
}

// WriteBundle encodes contents as they are, without the checks of BundleWriter, so these broken
// values really reach the reader. Each row breaks a rule that must be named in the error.
TEST_F(BundleTest, ReaderRefusesValuesThatBreakTheFormatsRules) {
    auto asset = [](std::string name, Engine::BundleAsset::Data data) {
        return Engine::BundleAsset{std::move(name), std::move(data)};
    };
    Engine::AssetData::Mesh badIndex;
    badIndex.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With 3 vertices the valid indices are 0 to 2, so 3 is the first one outside.
    badIndex.triangles = {0, 1, 3};
    // Copied from the mesh above and given valid triangles again, so that only the uv count is
    // wrong: 1 uv for 3 vertices.
    Engine::AssetData::Mesh badUv = badIndex;
    badUv.triangles = {0, 1, 2};
    badUv.uv = {{0, 0}};
    Engine::AssetData::Material noValue;
    noValue.properties.push_back({"_X", {}, std::nullopt, std::nullopt});
    Engine::AssetData::Sprite badSprite{"t", Engine::Rect{0, 0, -1, 1}, std::nullopt, 100, 0, {}};
    // The eight signature bytes let the data pass for a PNG, but no picture follows. The error
    // therefore comes from the PNG decoder and names the asset.
    Engine::AssetData::Texture badPicture{Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, std::nullopt};
    struct Case {
        const char* what;
        Engine::BundleAsset asset;
        const char* reason;
    };
    const Case cases[] = {
        {"no name", asset("", Engine::AssetData::Text{}), "no name"},
        {"a mesh index out of range", asset("m", badIndex), "outside its 3 vertices"},
        {"uv count", asset("m", badUv), "one uv per vertex"},
        {"a material value missing", asset("m", noValue), "has no value"},
        {"a negative sprite size", asset("s", badSprite), "non-negative"},
        {"a picture that does not decode", asset("t", badPicture), "asset \"t\": PNG"},
    };
    for (const auto& c : cases) {
        Engine::BundleContents contents;
        contents.assets.push_back(c.asset);
        std::string error;
        EXPECT_FALSE(Engine::ReadBundle(Engine::WriteBundle(contents), &error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
    }
    // A matrix needs its 16 values: a text source with 3 is refused.
    std::string error;
    EXPECT_FALSE(Engine::ParseAssetSource(AssetKind::Material, "m",
                                          "property { name: \"_M\" value { matrix { m: [1, 2, 3] } } }", &error));
    EXPECT_THAT(error, HasSubstr("16 values"));
}

// The budget covers the pictures of a bundle together, counted at their decoded size, so several
// small files cannot add up to more memory than the caller allows.
TEST_F(BundleTest, DecodedPicturesTogetherStayWithinTheBudget) {
    const Bytes jpeg = Engine::EncodeJpeg(Pattern(64, 64));
    Engine::BundleContents contents;
    for (const char* name : {"a", "b", "c"})
        contents.assets.push_back({name, Engine::AssetData::Texture{Engine::EncodePng(Pattern(64, 64)), std::nullopt}});
    const Bytes three = Engine::WriteBundle(contents);
    contents.assets.push_back({"cut", Engine::AssetData::Texture{Bytes(jpeg.begin(), jpeg.end() - 40), std::nullopt}});
    const Bytes withCutJpeg = Engine::WriteBundle(contents);
    // Four bytes for each of 64 x 64 pixels make 16,384 bytes, whatever the size of the compressed
    // file.
    const std::uint64_t picture = 64 * 64 * 4;
    struct Case {
        const char* what;
        const Bytes& bytes;
        std::uint64_t budget;
        const char* reason;  // "" when the bundle reads
    };
    // Two and a half pictures are 40,960 bytes: "a" and "b" take 32,768, and "c" would bring the
    // sum to 49,152, so it is the one refused. The cut JPEG gets a budget of ten, so its failure
    // can only come from its data.
    const Case cases[] = {
        {"three pictures within a budget of three", three, 3 * picture, ""},
        {"three pictures past a budget of two and a half", three, 5 * picture / 2, "asset \"c\": PNG"},
        {"the budget is named", three, 5 * picture / 2, "budget"},
        {"a cut JPEG", withCutJpeg, 10 * picture, "asset \"cut\": JPEG"},
    };
    for (const auto& c : cases) {
        Engine::BundleReadOptions options;
        options.maxDecodedPictureBytes = c.budget;
        std::string error;
        auto read = Engine::ReadBundle(c.bytes, &error, options);
        // An empty reason means that the bundle has to read, so the outcome is compared with
        // whether the text's first character is the terminator.
        EXPECT_EQ(read.has_value(), *c.reason == 0) << c.what << ": " << error;
        if (*c.reason) {
            EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
        }
    }
    // Without decoding, nothing counts against the budget.
    Engine::BundleReadOptions listing;
    listing.decode = false;
    listing.maxDecodedPictureBytes = 1;
    EXPECT_TRUE(Engine::ReadBundle(three, nullptr, listing));
}

// References are checked when the bundle is built. The step that adds the source runs outside the
// try block, so a row whose source is refused on adding fails the test.
TEST_F(BundleTest, WriterRefusesBundlesWithBrokenReferences) {
    struct Case {
        const char* what;
        std::function<void(Engine::BundleWriter&)> add;
        const char* reason;
    };
    const Case cases[] = {
        // clang-format off
        {"a sprite of a missing texture",
         [](auto& w) { w.AddSource(AssetKind::Sprite, "s", "texture: \"none\""); }, "refers to texture \"none\""},
        {"a material texture that is missing",
         [](auto& w) { w.AddSource(AssetKind::Material, "m", "property { name: \"_T\" value { texture: \"gone\" } }"); },
         "refers to texture \"gone\""},
        {"a renderer of a missing material",
         [](auto& w) { w.AddSource(AssetKind::Template, "t", "root { renderer { material: \"gone\" } }"); },
         "refers to material \"gone\""},
        {"an animator of a missing controller",
         [](auto& w) { w.AddSource(AssetKind::Template, "t", "root { child { animator { controller: \"c\" } } }"); },
         "refers to controller \"c\""},
        {"a sprite larger than its texture",
         [](auto& w) {
             // clang-format on
             w.AddTexture("t", Pattern(4, 4));
             // The rect spans x from 2 to 2 + 3 = 5, one pixel past the texture's width of 4.
             w.AddSource(AssetKind::Sprite, "s", "texture: \"t\" rect { x: 2 width: 3 height: 1 }");
         },
         "outside texture \"t\""},
        {"a main asset that is missing", [](auto& w) { w.SetMainAsset("nothing"); }, "main asset \"nothing\""},
    };
    for (const auto& c : cases) {
        Engine::BundleWriter w;
        w.AddText("some/text", "x");
        c.add(w);
        try {
            w.Build();
            ADD_FAILURE() << c.what << ": built";
        } catch (const BundleBuildError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
        }
    }
    // Problems when adding: a taken name of the same kind, a bad source, a bad picture.
    Engine::BundleWriter w;
    w.AddText("a", "x");
    EXPECT_THROW(w.AddText("a", "y"), BundleBuildError);
    EXPECT_NO_THROW(w.AddTexture("a", Pattern(1, 1))) << "another kind may share the name";
    try {
        w.AddSource(AssetKind::Material, "bad", "shader: \"x\"\nproperty { nme: \"y\" }");
        ADD_FAILURE() << "parsed";
    } catch (const BundleBuildError& e) {
        EXPECT_THAT(e.what(), HasSubstr("material \"bad\": 2:"));
    }
    EXPECT_THROW(w.AddTexture("p", Bytes{1, 2, 3}), BundleBuildError);
    EXPECT_THROW(w.AddSound("s", Bytes{1, 2, 3}), BundleBuildError);
}

// The ending decides the kind, whatever its case, and only that ending is removed:
// "MapBTD__1.ab.tree.txtpb" keeps its ".ab". The rest keeps its case, and backslashes become
// slashes.
TEST_F(BundleTest, SourceFileNamesTellKindAndName) {
    struct Row {
        const char* path;
        const char* name;
        AssetKind kind;
    };
    const Row rows[] = {
        {"ui/icon.png", "ui/icon", AssetKind::Texture},
        {"ui/Photo.JPG", "ui/Photo", AssetKind::Texture},
        {"cfg/units.json", "cfg/units", AssetKind::Text},
        {"bdt/MapBTD__1.ab.tree.txtpb", "bdt/MapBTD__1.ab", AssetKind::BehaviorTree},
        {"ui/glow.material.txtpb", "ui/glow", AssetKind::Material},
        {"audio\\click.wav", "audio/click", AssetKind::Sound},
        {"a.txt", "a", AssetKind::Text},
    };
    for (const auto& r : rows) {
        auto source = Engine::ClassifySourcePath(r.path);
        ASSERT_TRUE(source) << r.path;
        EXPECT_EQ(source->name, r.name) << r.path;
        EXPECT_EQ(source->kind, r.kind) << r.path;
    }
    // These have an unknown ending, no name before the ending, or a .txtpb without the part that
    // tells the kind. They give no result, not a guess.
    for (const char* path : {"notes.md", "ui/.png", "x.txtpb", ".material.txtpb"})
        EXPECT_FALSE(Engine::ClassifySourcePath(path)) << path;
}

// A failed write must change nothing in the folder and a successful one must leave a complete
// bundle, so the test checks each target and then the folder's whole listing.
TEST_F(BundleTest, WriteFileReplacesTheWholeFileOrLeavesEverythingAsItWas) {
    const std::filesystem::path folder = dir.path() / "out";
    // The inner folder keeps "taken" from being empty. An empty folder could be a different case
    // for the system call that puts the file in place.
    std::filesystem::create_directories(folder / "taken" / "by-a-folder");
    TestSupport::WriteFile(folder / "old.ab", "an older file");
    struct Case {
        const char* target;
        bool written;
    };
    const Case cases[] = {
        // clang-format off
        {"old.ab", true},            // replaced
        {"new.ab", true},            // created
        {"missing/x.ab", false},     // no such folder
        {"taken", false},            // a folder that is not empty is not replaced
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto target = folder / c.target;
        if (c.written) {
            FixtureWriter().WriteFile(target);
            std::string error;
            EXPECT_TRUE(AssetBundle::LoadFromFile(target.string(), &error)) << c.target << ": " << error;
        } else {
            try {
                FixtureWriter().WriteFile(target);
                ADD_FAILURE() << c.target << ": written";
            } catch (const BundleBuildError& e) {
                // The error must name the path the caller asked for, which is the one the user can
                // act on.
                EXPECT_THAT(e.what(), HasSubstr(target.string())) << c.target;
            }
        }
    }
    // No temporary file stays behind, whatever happened.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // directory_iterator gives the entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // "missing" is not in the list either: the failed write must not create the folder it lacked.
    EXPECT_THAT(names, ElementsAre("new.ab", "old.ab", "taken"));
}

}  // namespace
}  // namespace AssetTests
