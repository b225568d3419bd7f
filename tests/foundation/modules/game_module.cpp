// The run-time module of the game's main code in the reflection tests (built as libGame.so):
// a base and a derived class, nested classes, a class without a parameterless constructor, a
// method that throws, and a name shared by two methods.

#include <stdexcept>
#include <string>

#include "foundation/RuntimeClasses.h"

namespace {

int constructed = 0;  // instances of Probe made so far

struct Unit {
    virtual ~Unit() = default;
    std::string Kind() const { return "unit"; }
    int hp = 10;
};

struct Tank : Unit {
    Tank() = default;
    explicit Tank(int h) { hp = h; }
    Tank(int h, std::string) { hp = h * 2; }
    int Hp() const { return hp; }
    int Hit(int damage) { return hp -= damage; }
    static std::string Describe(std::string name, int count) { return name + " x" + std::to_string(count); }
};

struct Probe {
    Probe() { ++constructed; }
    static int Constructed() { return constructed; }
    static void Nothing() {}
};

struct NoDefault {
    explicit NoDefault(int) {}
    static int Seven() { return 7; }
};

struct Thrower {
    static int Fail() { throw std::out_of_range("thrown inside the module"); }
};

struct Twice {
    static int Fire() { return 1; }
    static int Fire2(int n) { return n; }
};

struct Outer {
    struct A {
        struct B {
            static std::string Where() { return "Outer+A+B"; }
        };
        static std::string Where() { return "Outer+A"; }
    };
};

}  // namespace

TARVEX_MODULE_CLASSES {
    using namespace Tarvex::Help;
    Register<Unit>("Game.Unit").Constructor<>().Method("Kind", &Unit::Kind);
    Register<Tank>("Game.Tank")
        .Base<Unit>()
        .Constructor<>()
        .Constructor<int>()
        .Constructor<int, std::string>()
        .Method("Hp", &Tank::Hp)
        .Method("Hit", &Tank::Hit)
        .Method("Describe", &Tank::Describe);
    Register<Probe>("Game.Probe")
        .Constructor<>()
        .Method("Constructed", &Probe::Constructed)
        .Method("Nothing", &Probe::Nothing);
    Register<NoDefault>("Game.NoDefault").Constructor<int>().Method("Seven", &NoDefault::Seven);
    Register<Thrower>("Game.Thrower").Constructor<>().Method("Fail", &Thrower::Fail);
    Register<Twice>("Game.Twice").Constructor<>().Method("Fire", &Twice::Fire).Method("Fire", &Twice::Fire2);
    Register<Outer>("Game.Outer").Constructor<>();
    Register<Outer::A>("Game.Outer+A").Constructor<>().Method("Where", &Outer::A::Where);
    Register<Outer::A::B>("Game.Outer+A+B").Constructor<>().Method("Where", &Outer::A::B::Where);
}
