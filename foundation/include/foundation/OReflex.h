#pragma once
// The bridge to the classes of the code modules loaded at run time (see RuntimeClasses.h for
// how a module registers them): find a class by name, optionally inside a named module and
// through a path of nested classes, make instances of it, and call a public method by name
// with a list of arguments (std::any each; a result is a std::any, empty for none).
//
//   NewClass, RunStaticMethod   find the class through the name lookup: first among the
//                               classes of this library's own module, then among those of
//                               every loaded module in load order (the first that has it).
//   ..._Adv, GetType            search the loaded modules in load order for the first one
//                               whose location ends with `dllName` (exact, case-sensitive;
//                               "" matches every module) and that has the class; later
//                               modules are not looked at. None when no module has it.
//
// Every call form makes a new instance of the class with its public parameterless
// constructor and calls the method on it, also when the method is static: the instance is
// then the ignored target, but game modules may rely on the constructor running, so a class
// must have a public parameterless constructor even to have a static method called.
//
// Typed forms (the <T> ones): T is the result's exact C++ type, std::optional of it, std::any
// (as it is), or for an instance std::shared_ptr<U> of a class U of its base chain, or Instance. A result that is
// not a T is an InvalidCastError; none gives T{} when T can be null (a pointer, std::shared_ptr,
// std::optional, ...) or is std::any, and an InvalidCastError for any other T.
//
// GetType forms: GetType(className) and GetType(className, nestedType) search the module named
// by DefaultDllName; GetType(dllName, className, nestedType) the one given (pass "" as
// nestedType for the class itself).
//
// Errors: a class that the name lookup cannot find, a method name that no public method has,
// several public methods sharing the name, no public constructor for the arguments (none for a
// class that has no parameterless one, an abstract class included), arguments that the method
// does not accept, a piece of a nested path naming no public nested class (but as the last
// piece of GetType, which then gives none): ArgumentError. An error raised inside the
// called method or constructor passes through unchanged.
//
// Threads: no state of its own and no lock beyond the registry's.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/Null.h"
#include "foundation/RuntimeClasses.h"

namespace Tarvex::Help {

namespace detail {

template <class T>
struct SharedPtrTarget {
    using type = void;
};
template <class U>
struct SharedPtrTarget<std::shared_ptr<U>> {
    using type = U;
};
template <class T>
inline constexpr bool isSharedPtr = !std::is_void_v<typename SharedPtrTarget<T>::type>;
template <class T>
inline constexpr bool isNullable = CanBeNull<T> || std::is_same_v<T, std::any>;

// The instance as a T (see OReflex).
template <class T>
T InstanceAs(const Instance& instance) {
    if constexpr (std::is_same_v<T, Instance>) {
        return instance;
    } else if constexpr (std::is_same_v<T, std::any>) {
        return std::any(instance);
    } else if constexpr (isSharedPtr<T>) {
        using U = typename SharedPtrTarget<T>::type;
        if (const ClassInfo* c = ClassInfo::FindInChain(instance.type, typeid(std::remove_const_t<U>)))
            return std::static_pointer_cast<U>(ClassInfo::Upcast(instance, *c));
        throw InvalidCastError("an instance of '" + instance.type->FullName() + "' is not of the type asked for");
    } else {
        static_assert(isSharedPtr<T>, "an instance is taken as Instance, std::any or std::shared_ptr");
    }
}

// A call's result as a T (see OReflex).
template <class T>
T ResultAs(std::any value) {
    if constexpr (std::is_same_v<T, std::any>) {
        return value;
    } else {
        if (!value.has_value()) {
            if constexpr (isNullable<T>) return T{};
            throw InvalidCastError("the result is none, not a value");
        }
        if (T* p = std::any_cast<T>(&value)) return std::move(*p);
        if constexpr (Tarvex::detail::IsOptional<T>::value)
            if (auto* p = std::any_cast<typename T::value_type>(&value)) return T(std::move(*p));
        if constexpr (isSharedPtr<T> || std::is_same_v<T, Instance>)
            if (const Instance* instance = std::any_cast<Instance>(&value)) return InstanceAs<T>(*instance);
        throw InvalidCastError("the result is not of the type asked for");
    }
}

}  // namespace detail

class OReflex {
public:
    OReflex() = default;

    // The file name of the module that holds the game's main code: "libGame.so", the name
    // under which CMake builds a module library named Game.
    static inline std::string DefaultDllName = "libGame.so";

    // A new instance of the class found by name, made with the parameterless constructor.
    template <class T>
    static T NewClass(std::string_view className) {
        return NewClass<T>(FindClass(className), Args{});
    }
    // The same, made with the constructor that accepts `args`.
    template <class T>
    static T NewClass(std::string_view className, const Args& args) {
        return NewClass<T>(FindClass(className), args);
    }
    // A new instance of the class `t`, made with the constructor that accepts `args`.
    template <class T>
    static T NewClass(const ClassInfo* t, const Args& args) {
        return detail::InstanceAs<T>(Create(t, args));
    }

    // Calls the public method (static or instance) of the class found by name on a new
    // instance made with the parameterless constructor; the void forms drop the result.
    static void RunStaticMethod(std::string_view className, std::string_view staticMethod);
    static void RunStaticMethod(std::string_view className, std::string_view staticMethod, const Args& args);
    template <class T>
    static T RunStaticMethod(std::string_view className, std::string_view staticMethod) {
        return detail::ResultAs<T>(CallByName(className, staticMethod, Args{}));
    }
    template <class T>
    static T RunStaticMethod(std::string_view className, std::string_view staticMethod, const Args& args) {
        return detail::ResultAs<T>(CallByName(className, staticMethod, args));
    }

    // The method's result, or none when no module matches and has the class.
    static std::any RunStaticMethod_Adv(std::string_view dllName, std::string_view className,
                                        std::string_view methodName, const Args& args);
    static std::any RunStaticMethod_Adv(std::string_view className, std::string_view methodName, const Args& args);
    template <class T>
    static T RunStaticMethod_Adv(std::string_view dllName, std::string_view className, std::string_view methodName,
                                 const Args& args) {
        return detail::ResultAs<T>(RunStaticMethod_Adv(dllName, className, methodName, args));
    }
    template <class T>
    static T RunStaticMethod_Adv(std::string_view className, std::string_view methodName, const Args& args) {
        return detail::ResultAs<T>(RunStaticMethod_Adv(className, methodName, args));
    }

    // As RunStaticMethod_Adv, on the nested class that `nestedType` names ("A.B").
    static std::any RunStaticNestedMethod_Adv(std::string_view dllName, std::string_view className,
                                              std::string_view nestedType, std::string_view methodName,
                                              const Args& args);
    static std::any RunStaticNestedMethod_Adv(std::string_view className, std::string_view nestedType,
                                              std::string_view methodName, const Args& args);
    template <class T>
    static T RunStaticNestedMethod_Adv(std::string_view dllName, std::string_view className,
                                       std::string_view nestedType, std::string_view methodName, const Args& args) {
        return detail::ResultAs<T>(RunStaticNestedMethod_Adv(dllName, className, nestedType, methodName, args));
    }
    template <class T>
    static T RunStaticNestedMethod_Adv(std::string_view className, std::string_view nestedType,
                                       std::string_view methodName, const Args& args) {
        return detail::ResultAs<T>(RunStaticNestedMethod_Adv(className, nestedType, methodName, args));
    }

    // The class (or the nested class that `nestedType` names), or none when no module
    // matches and has it, or when the last piece of the nested path names no nested class.
    static const ClassInfo* GetType(std::string_view dllName, std::string_view className, std::string_view nestedType);
    static const ClassInfo* GetType(std::string_view className, std::string_view nestedType = "");

private:
    // The name lookup: this library's module first, then every loaded module in load order.
    static const ClassInfo* FindClass(std::string_view className);
    static Instance Create(const ClassInfo* t, const Args& args);
    static std::any CallByName(std::string_view className, std::string_view methodName, const Args& args);
    // Finds the public method, makes an instance with the parameterless constructor, calls.
    static std::any Call(const ClassInfo& type, std::string_view methodName, const Args& args);
    // The module search; `forCall` makes a missing last nested piece an error.
    static const ClassInfo* Search(std::string_view dllName, std::string_view className, std::string_view nestedType,
                                   bool forCall);
};

}  // namespace Tarvex::Help
