#pragma once
// The run-time type system of the code modules loaded at run time: each module registers its
// public classes when it is loaded, and the reflection bridge (OReflex, OType) finds them by
// name, makes instances and calls methods by name with a list of dynamic values.
//
// A game module (a shared object opened with dlopen, or the program itself) registers its
// classes in one or more blocks:
//
//     TARVEX_MODULE_CLASSES {
//         using namespace Tarvex::Help;
//         Register<Unit>("Game.Unit").Constructor<>().Method("Name", &Unit::Name);
//         Register<Tank>("Game.Tank").Base<Unit>().Constructor<>().Constructor<int>()
//             .Method("Fire", &Tank::Fire).Method("Count", &Tank::Count);
//         Register<Tank::Crew>("Game.Tank+Crew").Constructor<>();
//     }
//
// The block runs while the module is being loaded; its classes belong to the module whose
// file holds the block, and leave the registry when that module is unloaded. With them leaves
// every class of another module whose base chain runs through one of them (a class derived,
// directly or not, from a class of the unloaded module), with its nested classes: its base's
// description and code are gone, so no chain is left pointing at them. Such a class does not
// come back when the module is loaded again; its own module must be loaded again for that.
// Each class that leaves this way is logged as a warning.
//
// A block that registers wrongly (see Errors) publishes none of its classes, and the module
// loads all the same: the error does not escape dlopen, which could only end the process. The
// failure is logged as an error naming the module and the reason, and RegistrationFailures()
// lists it while the module stays loaded. Blocks of the module that registered well keep
// their classes.
//
//   - Full names are the namespace and name joined by '.', with '+' before the name of a
//     nested class ("Game.Tank+Crew"); the simple name is the part after the last '.' or '+',
//     the namespace the part before the last '.' of the outermost class. A nested class is
//     registered after its declaring class, in the same block.
//   - Base<B>() names the base class, which must be registered before (in this block or in a
//     module loaded earlier); without it the base is the root class "Object". Interface()
//     marks an interface, which has no base.
//   - Constructor<A...>() adds a public constructor taking A... (made with std::make_shared);
//     a class without Constructor<>() has no parameterless one (an abstract class has none).
//   - Method(name, &T::F) adds a public instance method, Method(name, &F) with a plain
//     function a static one. Several methods under one name may be registered; finding such a
//     name by the name alone then fails as ambiguous.
//
// Values: arguments and results are std::any. An argument fits a parameter when it holds
// exactly the parameter's type without reference and const (an int does not fit a long); a
// method without a result gives an empty std::any. Instances are held as Instance: the object
// (a shared_ptr to the most derived class) with its class.
//
// Modules: the loaded modules of the process and their locations come from the dynamic
// loader (dl_iterate_phdr), in load order, the program first. The program's location is the
// path of its executable file; a shared object's is the path it was opened under.
//
// Errors: Tarvex::ArgumentError for a class, method or constructor that cannot be found,
// several methods sharing a name, and arguments that the method or constructor does not
// accept; Tarvex::InvalidOperationError for Register outside a module block, a name registered
// twice in one module (in one block or in two: the later block fails), a nested class before
// its declaring class, and a base that is not registered. An error raised inside a called
// method or constructor passes through unchanged.
//
// Threads: registration (inside dlopen and dlclose) and lookups may run on any thread; one
// lock guards the registry's tables. The class descriptions of a module stay valid while that
// module is loaded and, for a class derived from another module's class, while that module is
// loaded too.

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/Errors.h"

namespace Tarvex::Help {

class ClassInfo;
namespace detail {
class RegistryAccess;
}

// The argument list of a constructor or method call.
using Args = std::vector<std::any>;

// An instance of a registered class: the object, typed as its most derived class, and that class.
struct Instance {
    std::shared_ptr<void> object;
    const ClassInfo* type = nullptr;
};

// A public method: its name, whether it is static, and how many arguments it takes.
class MethodInfo {
public:
    using Invoker = std::any (*)(const void* function, void* target, const Args& args, const std::string& name);

    const std::string& Name() const { return _name; }
    bool IsStatic() const { return _isStatic; }
    std::size_t ParameterCount() const { return _parameterCount; }

    // Calls the method on `target` (ignored for a static method) with `args`.
    std::any Invoke(const Instance& target, const Args& args) const;

private:
    friend class ClassInfo;
    template <class T>
    friend class ClassBuilder;

    std::string _name;
    bool _isStatic = false;
    std::size_t _parameterCount = 0;
    const ClassInfo* _declaringClass = nullptr;
    std::shared_ptr<const void> _function;  // the member or function pointer, type-erased
    Invoker _invoke = nullptr;
};

// A public constructor.
class ConstructorInfo {
public:
    using Maker = std::shared_ptr<void> (*)(const Args& args);
    using Test = bool (*)(const Args& args);

    std::size_t ParameterCount() const { return _parameterCount; }
    bool Accepts(const Args& args) const { return _accepts(args); }

private:
    friend class ClassInfo;
    template <class T>
    friend class ClassBuilder;

    std::size_t _parameterCount = 0;
    Maker _make = nullptr;
    Test _accepts = nullptr;
};

// The description of one public class.
class ClassInfo {
public:
    // The root class, base of every class registered without Base<>() (but interfaces).
    static const ClassInfo& Root();

    const std::string& FullName() const { return _fullName; }
    const std::string& Name() const { return _name; }
    const std::string& Namespace() const { return _namespace; }
    // None for the root class and for interfaces.
    const ClassInfo* BaseType() const { return _base; }
    bool IsInterface() const { return _isInterface; }
    // The C++ type behind the class (void for the root class).
    const std::type_info& CppType() const { return *_cppType; }

    const std::vector<const ClassInfo*>& NestedTypes() const { return _nested; }
    // The public nested class of that simple name, or none.
    const ClassInfo* GetNestedType(std::string_view name) const;

    const std::vector<ConstructorInfo>& Constructors() const { return _constructors; }
    const std::vector<MethodInfo>& Methods() const { return _methods; }

    // The public method of that name, static or instance, of this class or else of the
    // nearest base class that has one. None when there is none; an ArgumentError when
    // several share the name.
    const MethodInfo* GetMethod(std::string_view name) const;

    // A new instance through the constructor that accepts `args` (none: the parameterless
    // one). An ArgumentError when there is no such public constructor.
    Instance CreateInstance(const Args& args = {}) const;

    // The object of `instance` (of this class or a class derived from it) as a pointer to
    // the class `target` of its base chain; null when `target` is not in the chain.
    static std::shared_ptr<void> Upcast(const Instance& instance, const ClassInfo& target);
    // The first class of the chain of `type` whose C++ type is `cppType`, or none.
    static const ClassInfo* FindInChain(const ClassInfo* type, const std::type_info& cppType);

private:
    template <class T>
    friend class ClassBuilder;
    friend class detail::RegistryAccess;

    std::string _fullName, _name, _namespace;
    const ClassInfo* _base = nullptr;
    void* (*_toBase)(void*) = nullptr;  // this class's object pointer -> its base's
    bool _isInterface = false;
    const std::type_info* _cppType = &typeid(void);
    std::vector<const ClassInfo*> _nested;
    std::vector<ConstructorInfo> _constructors;
    std::vector<MethodInfo> _methods;
};

// One loaded module as the dynamic loader lists it.
struct ModuleInfo {
    std::string location;
    // The module's loaded address ranges, [first, second).
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;
    bool Contains(const void* address) const;
};

// The loaded modules of the process in load order, the program first.
std::vector<ModuleInfo> LoadedModules();
// The module that holds this library's code.
ModuleInfo ThisLibraryModule();
// The class of that full name registered by the module, or none.
const ClassInfo* FindClassInModule(const ModuleInfo& module, std::string_view fullName);

// A block of registrations that failed while its module was loaded: the module's location
// and the reason (the message of the InvalidOperationError it raised).
struct RegistrationFailure {
    std::string module;
    std::string reason;
};
// The failed blocks of the modules still loaded, oldest first.
std::vector<RegistrationFailure> RegistrationFailures();

namespace detail {

// Runs a module block's registrations and publishes its classes; see TARVEX_MODULE_CLASSES.
// A block that registers wrongly publishes nothing and raises InvalidOperationError.
void RegisterModuleBlock(const void* marker, void (*body)());
// RegisterModuleBlock for a block that runs while its module loads, where an error could only
// end the process: a failure is logged and kept for RegistrationFailures instead.
void PublishModuleBlock(const void* marker, void (*body)()) noexcept;
// Drops the classes of a module block (its module is being unloaded).
void ForgetModuleBlock(const void* marker);
// Adds a class to the block being registered, which takes the description over.
ClassInfo* AddClass(std::unique_ptr<ClassInfo> info);
// The class registered for a C++ type: in the blocks being registered first, then anywhere.
const ClassInfo* FindRegistered(const std::type_info& type);

// One block of registrations, with static storage in the module that holds it (its address
// tells which module that is).
class ModuleBlock {
public:
    explicit ModuleBlock(void (*body)()) { PublishModuleBlock(this, body); }
    ~ModuleBlock() { ForgetModuleBlock(this); }
    ModuleBlock(const ModuleBlock&) = delete;
    ModuleBlock& operator=(const ModuleBlock&) = delete;
};

template <class D>
bool Holds(const std::any& value) {
    return value.type() == typeid(D);
}

// Whether `args` fit the parameter types P... one by one.
template <class... P>
bool Fits(const Args& args) {
    if (args.size() != sizeof...(P)) return false;
    std::size_t i = 0;
    (void)i;
    return (Holds<std::remove_cvref_t<P>>(args[i++]) && ...);
}

template <class... P>
void CheckFits(const Args& args, const std::string& name) {
    if (args.size() != sizeof...(P))
        throw ArgumentError("'" + name + "' takes " + std::to_string(sizeof...(P)) + " arguments, not " +
                            std::to_string(args.size()));
    if (!Fits<P...>(args)) throw ArgumentError("an argument does not fit the parameters of '" + name + "'");
}

// Calls `g` with the arguments unpacked as P... and wraps its result.
template <class R, class... P, class G, std::size_t... I>
std::any Apply(const Args& args, G&& g, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        g(std::any_cast<const std::remove_cvref_t<P>&>(args[I])...);
        return {};
    } else {
        return std::any(g(std::any_cast<const std::remove_cvref_t<P>&>(args[I])...));
    }
}

// What a registered function pointer is: static or instance, its parameters, how to call it.
template <class F>
struct Signature;

template <class F, class R, class... P>
struct StaticSignature {
    static constexpr bool isStatic = true;
    static constexpr std::size_t count = sizeof...(P);
    template <class T>
    static std::any Call(const void* function, void*, const Args& args, const std::string& name) {
        CheckFits<P...>(args, name);
        F f = *static_cast<const F*>(function);
        return Apply<R, P...>(
            args, [&](const auto&... a) -> decltype(auto) { return f(a...); }, std::index_sequence_for<P...>{});
    }
};

// C is the class the member belongs to, const-qualified for a const member.
template <class F, class R, class C, class... P>
struct MemberSignature {
    static constexpr bool isStatic = false;
    static constexpr std::size_t count = sizeof...(P);
    template <class T>
    static std::any Call(const void* function, void* target, const Args& args, const std::string& name) {
        static_assert(std::is_base_of_v<std::remove_const_t<C>, T>, "a method of another class");
        CheckFits<P...>(args, name);
        F f = *static_cast<const F*>(function);
        C* self = static_cast<T*>(target);
        return Apply<R, P...>(
            args, [&](const auto&... a) -> decltype(auto) { return (self->*f)(a...); },
            std::index_sequence_for<P...>{});
    }
};

template <class R, class... P>
struct Signature<R (*)(P...)> : StaticSignature<R (*)(P...), R, P...> {};
template <class R, class... P>
struct Signature<R (*)(P...) noexcept> : StaticSignature<R (*)(P...) noexcept, R, P...> {};
template <class R, class C, class... P>
struct Signature<R (C::*)(P...)> : MemberSignature<R (C::*)(P...), R, C, P...> {};
template <class R, class C, class... P>
struct Signature<R (C::*)(P...) noexcept> : MemberSignature<R (C::*)(P...) noexcept, R, C, P...> {};
template <class R, class C, class... P>
struct Signature<R (C::*)(P...) const> : MemberSignature<R (C::*)(P...) const, R, const C, P...> {};
template <class R, class C, class... P>
struct Signature<R (C::*)(P...) const noexcept> : MemberSignature<R (C::*)(P...) const noexcept, R, const C, P...> {};

// The simple name and namespace of a full name.
std::pair<std::string, std::string> SplitFullName(const std::string& fullName);
// The declaring class's full name of a nested class's full name ("" when not nested).
std::string DeclaringName(const std::string& fullName);

}  // namespace detail

// Describes one class of the module being registered; see the header's opening comment.
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(const std::string& fullName) {
        auto info = std::make_unique<ClassInfo>();
        info->_fullName = fullName;
        std::tie(info->_name, info->_namespace) = detail::SplitFullName(fullName);
        info->_base = &ClassInfo::Root();
        info->_cppType = &typeid(T);
        _info = detail::AddClass(std::move(info));
    }

    // clang-format off
    template <class B>
        requires std::is_base_of_v<B, T>
    ClassBuilder& Base() {
        // clang-format on
        const ClassInfo* base = detail::FindRegistered(typeid(B));
        if (!base) throw InvalidOperationError("the base class of '" + _info->_fullName + "' is not registered");
        _info->_base = base;
        _info->_toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        return *this;
    }

    ClassBuilder& Interface() {
        _info->_isInterface = true;
        _info->_base = nullptr;
        _info->_toBase = nullptr;
        return *this;
    }

    template <class... A>
    ClassBuilder& Constructor() {
        static_assert(std::is_constructible_v<T, const std::remove_cvref_t<A>&...>, "no such constructor");
        ConstructorInfo c;
        c._parameterCount = sizeof...(A);
        c._accepts = &detail::Fits<A...>;
        c._make = [](const Args& args) -> std::shared_ptr<void> {
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                return std::make_shared<T>(std::any_cast<const std::remove_cvref_t<A>&>(args[I])...);
            }
            (std::index_sequence_for<A...>{});
        };
        _info->_constructors.push_back(c);
        return *this;
    }

    template <class F>
    ClassBuilder& Method(const std::string& name, F function) {
        using S = detail::Signature<F>;
        MethodInfo m;
        m._name = name;
        m._isStatic = S::isStatic;
        m._parameterCount = S::count;
        m._declaringClass = _info;
        m._function = std::make_shared<const F>(function);
        m._invoke = &S::template Call<T>;
        _info->_methods.push_back(std::move(m));
        return *this;
    }

    const ClassInfo& Info() const { return *_info; }

private:
    ClassInfo* _info;
};

// Starts the description of the class T under its full name, in the module being registered.
template <class T>
ClassBuilder<T> Register(const std::string& fullName) {
    return ClassBuilder<T>(fullName);
}

}  // namespace Tarvex::Help

#define TARVEX_DETAIL_JOIN2(a, b) a##b
#define TARVEX_DETAIL_JOIN(a, b) TARVEX_DETAIL_JOIN2(a, b)
// clang-format off
#define TARVEX_DETAIL_MODULE_CLASSES(id)                                                                  \
    static void TARVEX_DETAIL_JOIN(tarvex_module_classes_, id)();                                          \
    namespace {                                                                                            \
    const ::Tarvex::Help::detail::ModuleBlock TARVEX_DETAIL_JOIN(tarvex_module_block_,                      \
                                                                 id){&TARVEX_DETAIL_JOIN(tarvex_module_classes_, id)}; \
    }                                                                                                      \
    static void TARVEX_DETAIL_JOIN(tarvex_module_classes_, id)()

// Opens a block of class registrations of the module whose file holds it (see above).
#define TARVEX_MODULE_CLASSES TARVEX_DETAIL_MODULE_CLASSES(__COUNTER__)
// clang-format on
