#include "foundation/OType.h"

namespace Tarvex::Help {

namespace {

const ClassInfo& Need(const ClassInfo* type, const char* paramName) {
    if (!type) throw ArgumentNullError(paramName);
    return *type;
}

}  // namespace

const ClassInfo& OType::Wrapped() const {
    if (!_type) throw NullReferenceError();
    return *_type;
}

List<const ClassInfo*> OType::GetBaseTypes(const ClassInfo* type) {
    List<const ClassInfo*> bases;
    for (const ClassInfo* c = Need(type, "type").BaseType(); c; c = c->BaseType()) bases.push_back(c);
    return bases;
}

bool OType::IsSame(const ClassInfo* t1, const ClassInfo* t2) {
    return Need(t1, "t1").FullName() == Need(t2, "t2").FullName();
}

bool OType::HasBaseType(const ClassInfo* parent, const ClassInfo* baseType) {
    if (!baseType) return false;
    for (const ClassInfo* c = parent; c; c = c->BaseType())
        if (c->FullName() == baseType->FullName()) return true;
    return false;
}

}  // namespace Tarvex::Help
