// Shaders, materials and property ids.

#include "AssetTest.h"

namespace AssetTests {
namespace {

using Engine::Color;
using Engine::Material;
using Engine::Matrix4x4;
using Engine::PropertyToID;
using Engine::Ref;
using Engine::Shader;
using Engine::ShaderProperty;
using Engine::ShaderPropertyType;
using Engine::Vector2;
using Engine::Vector4;

// The shared shader declares one property of each kind. Apart from the empty texture, the defaults
// differ from what a missing property reads as, so a lost default cannot go unnoticed.
class MaterialTest : public AssetTest {
protected:
    // Changes one element of a default matrix, which is enough to tell it from the Matrix4x4()
    // that a missing property gives. The shader's declaration and the test both call it, so they
    // compare equal values.
    static Matrix4x4 Shear() {
        Matrix4x4 m;
        m.At(0, 1) = 0.5f;
        return m;
    }

    // clang-format off
    Ref<Shader> shader = Shader::Create(
        "Test/AllKinds", {
                             {"_F", ShaderPropertyType::Float, 0.25f},
                             {"_R", ShaderPropertyType::Range, 2.0f, 0, 4},
                             {"_I", ShaderPropertyType::Int, 5},
                             {"_C", ShaderPropertyType::Color, Color(0.1f, 0.2f, 0.3f, 0.4f)},
                             {"_V", ShaderPropertyType::Vector, Vector4(1, 2, 3, 4)},
                             {"_T", ShaderPropertyType::Texture, Ref<Engine::Texture>()},
                             {"_M", ShaderPropertyType::Matrix, Shear()},
                         });
    // clang-format on
};

// Nothing is set on the material here, so each value read comes from the shader's declaration or,
// for _Missing, from the getter's fallback.
TEST_F(MaterialTest, DeclaredPropertiesStartAtTheirDefaults) {
    auto m = Material::Create(shader, "m");
    EXPECT_EQ(m->shader(), shader);
    EXPECT_EQ(m->name(), "m");
    EXPECT_FLOAT_EQ(m->GetFloat("_F"), 0.25f);
    EXPECT_FLOAT_EQ(m->GetFloat("_R"), 2.0f);
    EXPECT_EQ(m->GetInt("_I"), 5);
    EXPECT_EQ(m->GetColor("_C"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m->GetVector("_V"), Vector4(1, 2, 3, 4));
    EXPECT_FALSE(m->GetTexture("_T"));
    EXPECT_EQ(m->GetMatrix("_M"), Shear());
    // Nothing there: the kind's zero.
    EXPECT_FLOAT_EQ(m->GetFloat("_Missing"), 0.0f);
    EXPECT_EQ(m->GetColor("_Missing"), Color());
    EXPECT_EQ(m->GetMatrix("_Missing"), Matrix4x4());
}

// Asks each presence test about each property. A kind answers to its own test alone, with Range as
// the exception that answers to HasFloat.
TEST_F(MaterialTest, PresenceTestsGoByKindAndRangeCountsAsFloat) {
    auto m = Material::Create(shader);
    struct Row {
        const char* name;
        // The rows below fill these flags in this order, one per Has method, so a new kind needs a
        // column here and a value in each row.
        bool isFloat, isInt, isColor, isVector, isTexture, isMatrix;
    };
    const Row rows[] = {
        // clang-format off
        {"_F", true, false, false, false, false, false},  {"_R", true, false, false, false, false, false},
        {"_I", false, true, false, false, false, false},  {"_C", false, false, true, false, false, false},
        {"_V", false, false, false, true, false, false},  {"_T", false, false, false, false, true, false},
        {"_M", false, false, false, false, false, true},  {"_None", false, false, false, false, false, false},
    };
    // clang-format on
    for (const auto& r : rows) {
        // Asking for an id works for _None too, but it must not add a property to the material:
        // the row expects every presence test to say no.
        const int id = PropertyToID(r.name);
        EXPECT_EQ(m->HasProperty(id), std::string(r.name) != "_None") << r.name;
        EXPECT_EQ(m->HasFloat(id), r.isFloat) << r.name;
        EXPECT_EQ(m->HasInt(id), r.isInt) << r.name;
        EXPECT_EQ(m->HasColor(id), r.isColor) << r.name;
        EXPECT_EQ(m->HasVector(id), r.isVector) << r.name;
        EXPECT_EQ(m->HasTexture(id), r.isTexture) << r.name;
        EXPECT_EQ(m->HasMatrix(id), r.isMatrix) << r.name;
    }
}

// An undeclared name takes the kind of the setter that first writes it: _Count becomes an integer
// and does not count as a float, although GetFloat can still read it.
TEST_F(MaterialTest, SettingAnUndeclaredPropertyAddsItOfThatKind) {
    auto m = Material::Create(shader);
    auto texture = Engine::Texture2D::Create(2, 2, "tex");
    m->SetTexture("_Extra", texture);
    m->SetInt("_Count", 9);
    EXPECT_TRUE(m->HasTexture(PropertyToID("_Extra")));
    EXPECT_EQ(m->GetTexture("_Extra"), texture);
    EXPECT_TRUE(m->HasInt(PropertyToID("_Count")));
    EXPECT_FALSE(m->HasFloat(PropertyToID("_Count")));
    // Floats and integers convert both ways; a declared kind stays.
    m->SetFloat("_I", 7.9f);
    // The fraction is cut off, not rounded: 7.9 is stored as 7, because _I was declared as an
    // integer and remains one.
    EXPECT_EQ(m->GetInt("_I"), 7);
    EXPECT_TRUE(m->HasInt(PropertyToID("_I")));
    m->SetInt("_F", 3);
    EXPECT_FLOAT_EQ(m->GetFloat("_F"), 3.0f);
    // Reads across kinds without changing the stored one: the integer 9 comes back as 9.0.
    EXPECT_FLOAT_EQ(m->GetFloat("_Count"), 9.0f);
}

TEST_F(MaterialTest, PropertyIdsComeFromOneTable) {
    const int a = PropertyToID("_MainTex");
    // The name is put together at run time, so it lies at another address than the literal above.
    // Equal ids show that names are compared by their characters.
    EXPECT_EQ(PropertyToID(std::string("_Main") + "Tex"), a);
    EXPECT_NE(PropertyToID("_MainTex2"), a);
    // Upper and lower case make different names, and so different ids.
    EXPECT_NE(PropertyToID("_maintex"), a);
    EXPECT_EQ(Engine::PropertyName(a), "_MainTex");
    // An id that was never given out has an empty name and is not an error.
    EXPECT_EQ(Engine::PropertyName(-1), "");
    // An id set by id reads back by name.
    auto m = Material::Create(shader);
    m->SetFloat(PropertyToID("_ById"), 1.5f);
    EXPECT_FLOAT_EQ(m->GetFloat("_ById"), 1.5f);
}

// The number a name gets depends on which names were asked for before it, so the test checks a
// lower bound instead of exact ids.
TEST_F(MaterialTest, PropertyIdsStartAtOneSoThatZeroNamesNoProperty) {
    for (const char* name : {"", "_Stencil", "_Color", "_AFreshName"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(PropertyToID(name), 1);
    }
    EXPECT_EQ(Engine::PropertyName(0), "");
    EXPECT_FALSE(Engine::PropertyName(1).empty()) << "the first name asked has id 1";
    EXPECT_EQ(Engine::PropertyName(PropertyToID("_AFreshName")), "_AFreshName");
}

// Scale and offset belong to one texture property each, starting at (1, 1) and (0, 0). Setting one
// of the pair leaves the other at its start value.
TEST_F(MaterialTest, TextureScaleAndOffsetArePerTextureProperty) {
    auto m = Material::Create(shader);
    const int t = PropertyToID("_T"), other = PropertyToID("_Other");
    EXPECT_EQ(m->GetTextureScale(t), Vector2(1, 1));
    EXPECT_EQ(m->GetTextureOffset(t), Vector2(0, 0));
    m->SetTextureScale(t, {2, 3});
    m->SetTextureOffset(t, {0.5f, 0.75f});
    // _Other is not declared by the shader. Writing just its offset is enough to make it a texture
    // property, as the last check of this test shows, though no texture was set.
    m->SetTextureOffset(other, {9, 9});
    EXPECT_EQ(m->GetTextureScale(t), Vector2(2, 3));
    EXPECT_EQ(m->GetTextureOffset(t), Vector2(0.5f, 0.75f));
    EXPECT_EQ(m->GetTextureScale(other), Vector2(1, 1));
    EXPECT_EQ(m->GetTextureOffset(other), Vector2(9, 9));
    EXPECT_TRUE(m->HasTexture(other));
}

// Copying merges: the source's values overwrite or join those of the target, and what the target
// alone has stays. ReplacePropertiesFromMaterial, tested below, drops the latter.
TEST_F(MaterialTest, CopyTakesEveryValueAndKeepsTheShader) {
    auto texture = Engine::Texture2D::Create(1, 1, "tex");
    auto source = Material::Create(shader, "source");
    source->SetFloat("_F", 9);
    source->SetColor("_C", Color(1, 0, 0, 1));
    source->SetTexture("_T", texture);
    source->SetTextureScale(PropertyToID("_T"), {4, 4});
    source->SetTextureOffset(PropertyToID("_T"), {1, 2});
    source->SetVector("_OnlyInSource", Vector4(5, 6, 7, 8));

    // This shader declares _F and nothing else, so _C, _T and _OnlyInSource have to be added to
    // the target by the copy.
    auto otherShader = Shader::Create("Test/Other", {{"_F", ShaderPropertyType::Float, 1.0f}});
    auto target = Material::Create(otherShader, "target");
    target->SetInt("_OnlyInTarget", 4);
    target->CopyPropertiesFromMaterial(*source);
    EXPECT_EQ(target->shader(), otherShader);
    EXPECT_FLOAT_EQ(target->GetFloat("_F"), 9);
    EXPECT_EQ(target->GetColor("_C"), Color(1, 0, 0, 1));
    EXPECT_EQ(target->GetTexture("_T"), texture);
    EXPECT_EQ(target->GetTextureScale(PropertyToID("_T")), Vector2(4, 4));
    EXPECT_EQ(target->GetTextureOffset(PropertyToID("_T")), Vector2(1, 2));
    EXPECT_EQ(target->GetVector("_OnlyInSource"), Vector4(5, 6, 7, 8));
    EXPECT_EQ(target->GetInt("_OnlyInTarget"), 4);

    // A later change to the source does not reach the copy.
    source->SetFloat("_F", -1);
    EXPECT_FLOAT_EQ(target->GetFloat("_F"), 9);

    // Unlike copying into an existing material, this takes over the shader and the name as well.
    // It is made after _F was set to -1, so it holds -1 while the earlier target still holds 9.
    auto copy = Material::CreateCopy(*source);
    EXPECT_EQ(copy->shader(), shader);
    EXPECT_EQ(copy->name(), "source");
    EXPECT_FLOAT_EQ(copy->GetFloat("_F"), -1);
    EXPECT_EQ(copy->GetTextureScale(PropertyToID("_T")), Vector2(4, 4));
    EXPECT_NE(copy, source);
}

TEST_F(MaterialTest, ReplacingTakesExactlyTheOthersValuesAndKeepsTheShader) {
    auto source = Material::Create(shader, "source");
    source->SetFloat("_F", 9);
    source->SetTextureScale(PropertyToID("_T"), {4, 4});
    auto otherShader = Shader::Create("Test/Other", {{"_Declared", ShaderPropertyType::Float, 1.0f}});
    auto target = Material::Create(otherShader, "target");
    target->SetInt("_OnlyInTarget", 4);
    target->SetFloat("_Declared", 7);
    // An offset without a texture also creates an entry, so replacing has to clear scales and
    // offsets along with the plain values.
    target->SetTextureOffset(PropertyToID("_Gone"), {1, 1});

    // Leaves three outcomes to check: values of the source are taken, undeclared extras of the
    // target vanish, and properties declared by the target's own shader fall back to their
    // defaults, here from 7 to 1.
    target->ReplacePropertiesFromMaterial(*source);

    EXPECT_EQ(target->shader(), otherShader);
    EXPECT_FLOAT_EQ(target->GetFloat("_F"), 9);
    EXPECT_EQ(target->GetTextureScale(PropertyToID("_T")), Vector2(4, 4));
    EXPECT_FALSE(target->HasProperty("_OnlyInTarget"));
    EXPECT_FALSE(target->HasProperty("_Gone"));
    EXPECT_EQ(target->GetTextureOffset(PropertyToID("_Gone")), Vector2(0, 0));
    EXPECT_FLOAT_EQ(target->GetFloat("_Declared"), 1) << "its own shader's property, back at its default";
}

TEST_F(MaterialTest, ShaderRegistryFindsRegisteredShadersByName) {
    EXPECT_FALSE(Shader::Find("Test/AllKinds")) << "made shaders are not registered";
    Shader::Register(shader);
    EXPECT_EQ(Shader::Find("Test/AllKinds"), shader);
    // Lookup by name is case-sensitive.
    EXPECT_FALSE(Shader::Find("test/allkinds"));

    auto replacement = Shader::Create("Test/AllKinds");
    // A second shader under a registered name takes its place. The first one lives on in the
    // fixture and is registered again further down.
    Shader::Register(replacement);
    EXPECT_EQ(Shader::Find("Test/AllKinds"), replacement);

    // Destroying is enough to make the name unfindable, with no call to unregister. The lookup
    // does not go back to the shader that was registered before it either.
    Engine::DestroyImmediate(replacement);
    EXPECT_FALSE(Shader::Find("Test/AllKinds")) << "a destroyed shader is gone";

    Shader::Register(shader);
    // Also leaves the registry empty, so this test's shader is not found by whatever runs next in
    // the process.
    Shader::ClearRegistry();
    EXPECT_FALSE(Shader::Find("Test/AllKinds"));
    EXPECT_TRUE(shader) << "clearing the registry does not destroy";
}

TEST_F(MaterialTest, ShaderDeclarationsAreFoundByIdAndName) {
    ASSERT_NE(shader->FindProperty(PropertyToID("_R")), nullptr);
    // The 4 is the last value in the declaration of _R, after its default 2 and lower bound 0.
    EXPECT_EQ(shader->FindProperty(PropertyToID("_R"))->rangeMax, 4);
    EXPECT_EQ(shader->FindProperty(PropertyToID("_Nope")), nullptr);
    // The index is the position in the declaration list, counted from 0: _F is 0, _R is 1 and _I
    // is 2. A miss gives -1 here, where FindProperty gives a null pointer.
    EXPECT_EQ(shader->FindPropertyIndex("_I"), 2);
    EXPECT_EQ(shader->FindPropertyIndex("_Nope"), -1);
}

}  // namespace
}  // namespace AssetTests
