// The reflection bridge over run-time modules: libtwin.so built twice in two folders (the
// second with one class more), libGame.so with the game's classes, and classes of this
// program itself, which is the module that holds the bridge.

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/services/Log.h"
#include "foundation/OReflex.h"
#include "foundation/OType.h"
#include "foundation/RuntimeClasses.h"

namespace {

using Tarvex::ArgumentError;
using Tarvex::InvalidCastError;
using Tarvex::Help::Args;
using Tarvex::Help::ClassInfo;
using Tarvex::Help::Instance;
using Tarvex::Help::OReflex;
using Tarvex::Help::OType;
using OperationError = Tarvex::InvalidOperationError;

const std::string moduleDir = TARVEX_TEST_MODULE_DIR;

// Opens a module for the rest of the run.
void* Open(const std::string& relative) {
    void* handle = dlopen((moduleDir + "/" + relative).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    return handle;
}

// The three modules of the tests, opened once in this order.
void OpenModules() {
    static const bool opened = [] {
        Open("a/libtwin.so");
        Open("b/libtwin.so");
        Open("main/libGame.so");
        return true;
    }();
    (void)opened;
}

struct Twin {
    static std::string Which() { return "local"; }
};

struct Animal {
    virtual ~Animal() = default;
    virtual std::string Sound() const { return "..."; }
    int legs = 4;
};
struct Dog : Animal {
    std::string Sound() const override { return "woof"; }
};
struct Extra {
    virtual ~Extra() = default;
    double padding = 1.5;
};
// Its Dog part does not start at the object's address.
struct Puppy : Extra, Dog {
    std::string Sound() const override { return "yip"; }
};
struct IThing {
    virtual ~IThing() = default;
};

}  // namespace

TARVEX_MODULE_CLASSES {
    using namespace Tarvex::Help;
    Register<Twin>("Game.Twin").Constructor<>().Method("Which", &Twin::Which);
    Register<Animal>("Local.Animal").Constructor<>().Method("Sound", &Animal::Sound);
    Register<Dog>("Local.Dog").Base<Animal>().Constructor<>();
    Register<Puppy>("Local.Puppy").Base<Dog>().Constructor<>();
    Register<IThing>("Local.IThing").Interface();
}

namespace {

class OReflexTest : public testing::Test {
protected:
    static void SetUpTestSuite() { OpenModules(); }
    OReflexTest() { OReflex::DefaultDllName = "libGame.so"; }

    static int Constructed() { return OReflex::RunStaticMethod<int>("Game.Probe", "Constructed"); }
};

TEST_F(OReflexTest, TheModulesComeFromTheLoaderInLoadOrderTheProgramFirst) {
    auto modules = Tarvex::Help::LoadedModules();
    ASSERT_FALSE(modules.empty());
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    ASSERT_GT(n, 0);
    EXPECT_EQ(modules[0].location, std::string(self, static_cast<std::size_t>(n)));
    EXPECT_EQ(Tarvex::Help::ThisLibraryModule().location, modules[0].location);

    auto indexOf = [&](const std::string& suffix) {
        auto it =
            std::find_if(modules.begin(), modules.end(), [&](const auto& m) { return m.location.ends_with(suffix); });
        return it == modules.end() ? -1 : static_cast<int>(it - modules.begin());
    };
    int a = indexOf("/a/libtwin.so"), b = indexOf("/b/libtwin.so"), game = indexOf("/main/libGame.so");
    ASSERT_GT(a, 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, game);
}

TEST_F(OReflexTest, TheFirstModuleWhoseLocationEndsWithTheNameAndHasTheClassDecides) {
    struct Case {
        std::string dllName, className;
        std::optional<std::string> which;  // none: no module matches and has the class
    };
    const std::vector<Case> cases = {
        // clang-format off
        {"libtwin.so", "Game.Twin", "a"},
        {"libtwin.so", "Game.OnlyInSecond", "b"},
        {"a/libtwin.so", "Game.OnlyInSecond", std::nullopt},
        {"b/libtwin.so", "Game.Twin", "b"},
        {"twin.so", "Game.Twin", "a"},       // a suffix of the location, not a file name
        {"LIBTWIN.so", "Game.Twin", std::nullopt},  // case-sensitive
        {"", "Game.Twin", "local"},          // every module matches; the program is first
        {"", "Game.OnlyInSecond", "b"},
        {"libtwin.so", "Game.Nowhere", std::nullopt},
        {"libGame.so", "Game.Twin", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dllName + " " + c.className);
        EXPECT_EQ(OReflex::RunStaticMethod_Adv<std::optional<std::string>>(c.dllName, c.className, "Which", {}),
                  c.which);
        const ClassInfo* type = OReflex::GetType(c.dllName, c.className, "");
        EXPECT_EQ(type != nullptr, c.which.has_value());
    }
}

TEST_F(OReflexTest, AClassThatNoMatchingModuleHoldsGivesNoneAndCallsNothing) {
    int before = Constructed();
    EXPECT_FALSE(OReflex::RunStaticMethod_Adv("libtwin.so", "Game.Probe", "Constructed", {}).has_value());
    EXPECT_FALSE(OReflex::RunStaticNestedMethod_Adv("libtwin.so", "Game.Probe", "", "Constructed", {}).has_value());
    EXPECT_EQ(Constructed(), before + 1);  // only the probe's own call made one
}

TEST_F(OReflexTest, NestedPathsSkipEmptyPiecesAndAMissingLastPieceGivesNone) {
    const ClassInfo* a = OReflex::GetType("Game.Outer", "A");
    const ClassInfo* b = OReflex::GetType("Game.Outer", "A.B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->FullName(), "Game.Outer+A");
    EXPECT_EQ(b->FullName(), "Game.Outer+A+B");
    struct Case {
        std::string nested;
        const ClassInfo* expected;
    };
    const std::vector<Case> cases = {
        {"A..B.", b}, {".A", a}, {"..", OReflex::GetType("Game.Outer")}, {"A.Missing", nullptr}, {"A.B.", b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nested);
        EXPECT_EQ(OReflex::GetType("libGame.so", "Game.Outer", c.nested), c.expected);
    }
    EXPECT_THROW(OReflex::GetType("Game.Outer", "Missing.B"), ArgumentError);
    EXPECT_EQ(OReflex::RunStaticNestedMethod_Adv<std::string>("Game.Outer", "A..B.", "Where", {}), "Outer+A+B");
    EXPECT_EQ(OReflex::RunStaticNestedMethod_Adv<std::string>("libGame.so", "Game.Outer", ".A", "Where", {}),
              "Outer+A");
    EXPECT_THROW(OReflex::RunStaticNestedMethod_Adv("Game.Outer", "A.Missing", "Where", {}), ArgumentError);
}

TEST_F(OReflexTest, EveryCallFormMakesAnInstanceFirstSoAStaticMethodNeedsAParameterlessConstructor) {
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        // clang-format off
        {"RunStaticMethod", [] { OReflex::RunStaticMethod("Game.NoDefault", "Seven"); }},
        {"RunStaticMethod args", [] { OReflex::RunStaticMethod("Game.NoDefault", "Seven", {}); }},
        {"RunStaticMethod<int>", [] { OReflex::RunStaticMethod<int>("Game.NoDefault", "Seven"); }},
        {"RunStaticMethod_Adv", [] { OReflex::RunStaticMethod_Adv("Game.NoDefault", "Seven", {}); }},
        {"RunStaticMethod_Adv<int>", [] { OReflex::RunStaticMethod_Adv<int>("libGame.so", "Game.NoDefault", "Seven", {}); }},
        {"RunStaticNestedMethod_Adv", [] { OReflex::RunStaticNestedMethod_Adv("Game.NoDefault", "", "Seven", {}); }},
    };
    // clang-format on
    for (const auto& [name, call] : calls) EXPECT_THROW(call(), ArgumentError) << name;

    int before = Constructed();
    EXPECT_EQ(Constructed(), before + 1);
    OReflex::RunStaticMethod("Game.Probe", "Nothing");
    OReflex::RunStaticMethod_Adv("Game.Probe", "Nothing", {});
    EXPECT_EQ(Constructed(), before + 4);
}

TEST_F(OReflexTest, ResultsAndArgumentsCrossAsDynamicValues) {
    EXPECT_EQ(OReflex::RunStaticMethod<int>("Game.Tank", "Hit", {3}), 7);
    EXPECT_EQ(OReflex::RunStaticMethod<std::string>("Game.Tank", "Describe", {std::string("tank"), 3}), "tank x3");
    EXPECT_EQ(OReflex::RunStaticMethod<std::string>("Game.Tank", "Kind"), "unit");  // found on the base class
    EXPECT_EQ(OReflex::RunStaticMethod<std::any>("Game.Probe", "Nothing").has_value(), false);
    EXPECT_EQ(OReflex::RunStaticMethod<std::shared_ptr<int>>("Game.Probe", "Nothing"), nullptr);
    // clang-format off
    EXPECT_EQ(OReflex::RunStaticMethod<std::string>("Game.Twin", "Which"), "local");  // this library's module first
    EXPECT_EQ(OReflex::RunStaticMethod<std::string>("Game.OnlyInSecond", "Which"), "b");  // then any module
}
// clang-format on

TEST_F(OReflexTest, FailuresRaiseTheirErrorsAndAnErrorInsideTheMethodPassesUnchanged) {
    const std::vector<std::pair<std::string, std::function<void()>>> argumentErrors = {
        // clang-format off
        {"no such class", [] { OReflex::RunStaticMethod("Game.Nowhere", "Which"); }},
        {"no such method", [] { OReflex::RunStaticMethod("Game.Tank", "Missing"); }},
        {"two methods share the name", [] { OReflex::RunStaticMethod("Game.Twice", "Fire"); }},
        {"an argument of another type", [] { OReflex::RunStaticMethod("Game.Tank", "Hit", {std::string("3")}); }},
        {"a long for an int", [] { OReflex::RunStaticMethod("Game.Tank", "Hit", {3L}); }},
        {"too many arguments", [] { OReflex::RunStaticMethod("Game.Tank", "Hit", {1, 2}); }},
        {"too few arguments", [] { OReflex::RunStaticMethod("Game.Tank", "Describe", {std::string("t")}); }},
        {"no constructor for the arguments", [] { OReflex::NewClass<Instance>("Game.Tank", {std::string("x")}); }},
        {"no class given", [] { OReflex::NewClass<Instance>(static_cast<const ClassInfo*>(nullptr), {}); }},
        {"an interface", [] { OReflex::NewClass<Instance>("Local.IThing"); }},
    };
    // clang-format on
    for (const auto& [name, call] : argumentErrors) EXPECT_THROW(call(), ArgumentError) << name;

    const std::vector<std::pair<std::string, std::function<void()>>> castErrors = {
        // clang-format off
        {"a text asked for as an int", [] { OReflex::RunStaticMethod<int>("Game.Twin", "Which"); }},
        {"none asked for as an int", [] { OReflex::RunStaticMethod<int>("Game.Probe", "Nothing"); }},
        {"no module asked for as an int", [] { OReflex::RunStaticMethod_Adv<int>("libtwin.so", "Game.Nowhere", "X", {}); }},
        {"an instance of an unrelated type", [] { OReflex::NewClass<std::shared_ptr<Extra>>("Local.Dog"); }},
    };
    // clang-format on
    for (const auto& [name, call] : castErrors) EXPECT_THROW(call(), InvalidCastError) << name;

    try {
        OReflex::RunStaticMethod<int>("Game.Thrower", "Fail");
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "thrown inside the module");
    }
}

TEST_F(OReflexTest, NewClassUsesTheConstructorThatAcceptsTheArguments) {
    const ClassInfo* tank = OReflex::GetType("Game.Tank");
    ASSERT_TRUE(tank);
    struct Case {
        Args args;
        int hp;
    };
    const std::vector<Case> cases = {{{}, 10}, {{4}, 4}, {{4, std::string("x")}, 8}};
    for (const auto& c : cases) {
        Instance byName = OReflex::NewClass<Instance>("Game.Tank", c.args);
        Instance byType = OReflex::NewClass<Instance>(tank, c.args);
        EXPECT_EQ(byName.type, tank);
        EXPECT_EQ(std::any_cast<int>(tank->GetMethod("Hp")->Invoke(byName, {})), c.hp);
        EXPECT_EQ(std::any_cast<int>(tank->GetMethod("Hp")->Invoke(byType, {})), c.hp);
    }
}

TEST_F(OReflexTest, AnInstanceIsHandedOutAsAnyClassOfItsBaseChain) {
    auto animal = OReflex::NewClass<std::shared_ptr<Animal>>("Local.Puppy");
    ASSERT_TRUE(animal);
    EXPECT_EQ(animal->Sound(), "yip");
    EXPECT_EQ(animal->legs, 4);
    auto dog = OReflex::NewClass<std::shared_ptr<Dog>>("Local.Puppy");
    EXPECT_EQ(dog->Sound(), "yip");
    Instance puppy = OReflex::NewClass<Instance>("Local.Puppy");
    const ClassInfo* animalType = OReflex::GetType("", "Local.Animal", "");
    EXPECT_EQ(std::any_cast<std::string>(animalType->GetMethod("Sound")->Invoke(puppy, {})), "yip");
}

TEST_F(OReflexTest, OTypeAnswersAboutTheBaseChainByFullName) {
    const ClassInfo* puppy = OReflex::GetType("", "Local.Puppy", "");
    const ClassInfo* dog = OReflex::GetType("", "Local.Dog", "");
    const ClassInfo* animal = OReflex::GetType("", "Local.Animal", "");
    const ClassInfo* thing = OReflex::GetType("", "Local.IThing", "");
    const ClassInfo* root = &ClassInfo::Root();
    ASSERT_TRUE(puppy && dog && animal && thing);

    EXPECT_THAT(OType::GetBaseTypes(puppy).Items(), testing::ElementsAre(dog, animal, root));
    EXPECT_THAT(OType(animal).BaseTypes().Items(), testing::ElementsAre(root));
    EXPECT_TRUE(OType::GetBaseTypes(root).empty());
    EXPECT_TRUE(OType::GetBaseTypes(thing).empty());
    EXPECT_EQ(OType(thing).BaseType(), nullptr);
    EXPECT_EQ(OType(puppy).BaseType(), dog);
    EXPECT_THROW(OType::GetBaseTypes(nullptr), Tarvex::ArgumentNullError);

    struct Case {
        const ClassInfo *parent, *base;
        bool has;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {puppy, puppy, true}, {puppy, animal, true}, {puppy, root, true}, {animal, puppy, false},
        {puppy, nullptr, false}, {nullptr, puppy, false}, {thing, root, false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(OType::HasBaseType(c.parent, c.base), c.has)
            << (c.parent ? c.parent->FullName() : "none") << " / " << (c.base ? c.base->FullName() : "none");

    const ClassInfo* twinA = OReflex::GetType("a/libtwin.so", "Game.Twin", "");
    const ClassInfo* twinB = OReflex::GetType("b/libtwin.so", "Game.Twin", "");
    ASSERT_TRUE(twinA && twinB);
    EXPECT_NE(twinA, twinB);
    EXPECT_TRUE(OType(twinA).IsSame(twinB));
    EXPECT_TRUE(OType(twinA).HasBaseType(twinB));
    EXPECT_FALSE(OType::IsSame(twinA, dog));
    EXPECT_THROW(OType::IsSame(twinA, nullptr), Tarvex::ArgumentNullError);

    OType nested(OReflex::GetType("Game.Outer", "A.B"));
    EXPECT_EQ(nested.FullName(), "Game.Outer+A+B");
    EXPECT_EQ(nested.Name(), "B");
    EXPECT_EQ(nested.Namespace(), "Game");
    EXPECT_THAT(OType(OReflex::GetType("Game.Tank")).BaseTypes().Items(),
                testing::ElementsAre(OReflex::GetType("Game.Unit"), root));
    EXPECT_THROW(OType(nullptr).FullName(), Tarvex::NullReferenceError);
}

TEST_F(OReflexTest, TheDefaultModuleNameIsASetting) {
    EXPECT_TRUE(OReflex::GetType("Game.Tank"));
    OReflex::DefaultDllName = "b/libtwin.so";
    EXPECT_FALSE(OReflex::GetType("Game.Tank"));
    EXPECT_EQ(OReflex::RunStaticMethod_Adv<std::string>("Game.Twin", "Which", {}), "b");
}

TEST_F(OReflexTest, AnUnloadedModulesClassesAreGone) {
    void* handle = Open("unload/libunload.so");
    EXPECT_TRUE(OReflex::GetType("libunload.so", "Game.Passing", ""));
    ASSERT_EQ(dlclose(handle), 0);
    EXPECT_FALSE(OReflex::GetType("libunload.so", "Game.Passing", ""));
}

TEST_F(OReflexTest, ABlockThatRegistersWronglyPublishesNothing) {
    using Tarvex::Help::Register;
    static const char marker = 0;
    struct Outside {};
    struct Case {
        std::string name;
        void (*body)();
    };
    const std::vector<Case> cases = {
        // clang-format off
        {"a nested class before its declaring class", [] { Register<Outside>("Bad.Outer+Inner"); }},
        {"a name twice", [] { Register<Outside>("Bad.Twice"); Register<int>("Bad.Twice"); }},
        {"a base that is not registered", [] { Register<Puppy>("Bad.Puppy").Base<Extra>(); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_THROW(Tarvex::Help::detail::RegisterModuleBlock(&marker, c.body), OperationError) << c.name;
        EXPECT_FALSE(OReflex::GetType("", "Bad.Outer", "")) << c.name;
        EXPECT_FALSE(OReflex::GetType("", "Bad.Twice", "")) << c.name;
    }
    EXPECT_THROW(Register<Outside>("Bad.Outside"), OperationError);  // outside any block
}

}  // namespace

namespace {

bool StillLoaded(const std::string& relative) {
    void* handle = dlopen((moduleDir + "/" + relative).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST_F(OReflexTest, AClassWhoseBaseChainRunsThroughAnUnloadedModuleLeavesWithIt) {
    void* bar = Open("bar/libBar.so");
    void* ext = Open("ext/libExt.so");
    const ClassInfo* unit = OReflex::GetType("libBar.so", "Bar.Unit", "");
    const ClassInfo* heavy = OReflex::GetType("libExt.so", "Ext.Heavy", "");
    ASSERT_TRUE(unit && heavy);
    EXPECT_EQ(heavy->BaseType(), unit);
    EXPECT_EQ(OReflex::GetType("libExt.so", "Ext.Heavier", "")->BaseType(), heavy);
    EXPECT_EQ(OReflex::GetType("libExt.so", "Ext.Heavy", "Wheel"),
              OReflex::GetType("libExt.so", "Ext.Heavy+Wheel", ""));

    ASSERT_EQ(dlclose(bar), 0);
    ASSERT_FALSE(StillLoaded("bar/libBar.so"));
    EXPECT_FALSE(OReflex::GetType("libBar.so", "Bar.Unit", ""));
    for (const char* gone : {"Ext.Heavy", "Ext.Heavy+Wheel", "Ext.Heavier"})
        EXPECT_FALSE(OReflex::GetType("libExt.so", gone, "")) << gone;
    EXPECT_EQ(OReflex::RunStaticMethod_Adv<std::string>("libExt.so", "Ext.Light", "Name", {}), "light");
    ASSERT_EQ(dlclose(ext), 0);
    EXPECT_FALSE(OReflex::GetType("libExt.so", "Ext.Light", ""));
}

TEST_F(OReflexTest, ABadRegistrationBlockPublishesNothingAndTheProcessGoesOn) {
    const struct {
        const char* module;
        std::vector<const char*> published;
        std::vector<const char*> missing;
        const char* reason;
    } cases[] = {
        {"bad/libbadtwice.so", {}, {"Bad.First", "Bad.Shared"}, "'Bad.Shared' is registered twice"},
        {"bad/libbadbase.so", {}, {"Bad.First", "Bad.Derived"}, "base class of 'Bad.Derived' is not registered"},
        {"bad/libbadblocks.so", {"Bad.First", "Bad.Shared"}, {"Bad.Second"}, "'Bad.Shared' is registered twice in"},
    };
    const auto failuresOf = [](const std::string& path) {
        std::vector<std::string> reasons;
        for (const auto& f : Tarvex::Help::RegistrationFailures())
            if (f.module == path) reasons.push_back(f.reason);
        return reasons;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const std::string path = moduleDir + "/" + c.module;
        Engine::ScopedLogCapture log;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(handle) << dlerror();
        const std::string file = std::string(c.module).substr(4);
        for (const char* name : c.published) EXPECT_TRUE(OReflex::GetType(file, name, "")) << name;
        for (const char* name : c.missing) EXPECT_FALSE(OReflex::GetType(file, name, "")) << name;
        EXPECT_THAT(failuresOf(path), testing::ElementsAre(testing::HasSubstr(c.reason)));
        const auto errors = log->Texts(Engine::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], testing::AllOf(testing::HasSubstr(path), testing::HasSubstr(c.reason)));
        ASSERT_EQ(dlclose(handle), 0);
        EXPECT_TRUE(failuresOf(path).empty());
    }
}

}  // namespace
