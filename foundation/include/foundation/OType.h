#pragma once
// One class description of the run-time type system (see RuntimeClasses.h) and questions
// about its base-class chain. Classes are compared by full name only: two classes of
// different modules with the same full name are the same to OType.
//
// Errors: reading a property of a wrapped none is a NullReferenceError; a none class given to
// IsSame or GetBaseTypes an ArgumentNullError.
//
// Threads: a plain value; the wrapped description stays valid while its module is loaded.

#include <string>

#include "foundation/List.h"
#include "foundation/RuntimeClasses.h"

namespace Tarvex::Help {

class OType {
public:
    explicit OType(const ClassInfo* type) : _type(type) {}

    const std::string& FullName() const { return Wrapped().FullName(); }
    const std::string& Name() const { return Wrapped().Name(); }
    const std::string& Namespace() const { return Wrapped().Namespace(); }
    const ClassInfo* BaseType() const { return Wrapped().BaseType(); }

    List<const ClassInfo*> BaseTypes() const { return GetBaseTypes(_type); }
    bool HasBaseType(const ClassInfo* type) const { return HasBaseType(_type, type); }
    bool IsSame(const ClassInfo* type) const { return IsSame(_type, type); }

    // The base classes from the direct base up to the root, the class itself not included;
    // empty for the root class and for interfaces.
    static List<const ClassInfo*> GetBaseTypes(const ClassInfo* type);
    // Whether the two full names are the same text.
    static bool IsSame(const ClassInfo* t1, const ClassInfo* t2);
    // Whether `parent` itself or one of its base classes has the full name of `baseType`;
    // false when either is none.
    static bool HasBaseType(const ClassInfo* parent, const ClassInfo* baseType);

private:
    const ClassInfo& Wrapped() const;

    const ClassInfo* const _type;
};

}  // namespace Tarvex::Help
