#include "foundation/OReflex.h"

namespace Tarvex::Help {

const ClassInfo* OReflex::FindClass(std::string_view className) {
    if (const ClassInfo* found = FindClassInModule(ThisLibraryModule(), className)) return found;
    for (const ModuleInfo& module : LoadedModules())
        if (const ClassInfo* found = FindClassInModule(module, className)) return found;
    throw ArgumentError("no class is named '" + std::string(className) + "'");
}

Instance OReflex::Create(const ClassInfo* t, const Args& args) {
    if (!t) throw ArgumentNullError("t");
    return t->CreateInstance(args);
}

std::any OReflex::Call(const ClassInfo& type, std::string_view methodName, const Args& args) {
    const MethodInfo* method = type.GetMethod(methodName);
    if (!method)
        throw ArgumentError("'" + type.FullName() + "' has no public method '" + std::string(methodName) + "'");
    Instance target = type.CreateInstance();
    return method->Invoke(target, args);
}

std::any OReflex::CallByName(std::string_view className, std::string_view methodName, const Args& args) {
    return Call(*FindClass(className), methodName, args);
}

void OReflex::RunStaticMethod(std::string_view className, std::string_view staticMethod) {
    CallByName(className, staticMethod, Args{});
}

void OReflex::RunStaticMethod(std::string_view className, std::string_view staticMethod, const Args& args) {
    CallByName(className, staticMethod, args);
}

const ClassInfo* OReflex::Search(std::string_view dllName, std::string_view className, std::string_view nestedType,
                                 bool forCall) {
    const ClassInfo* type = nullptr;
    for (const ModuleInfo& module : LoadedModules()) {
        if (!module.location.ends_with(dllName)) continue;
        if ((type = FindClassInModule(module, className))) break;
    }
    if (!type) return nullptr;
    // The nested path, cut at every '.', empty pieces skipped.
    std::size_t begin = 0;
    while (begin <= nestedType.size()) {
        std::size_t end = std::min(nestedType.find('.', begin), nestedType.size());
        std::string_view piece = nestedType.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty()) continue;
        const ClassInfo* nested = type->GetNestedType(piece);
        if (!nested) {
            bool last = nestedType.find_first_not_of('.', end) == std::string_view::npos;
            if (last && !forCall) return nullptr;
            throw ArgumentError("'" + type->FullName() + "' has no public nested class '" + std::string(piece) + "'");
        }
        type = nested;
    }
    return type;
}

std::any OReflex::RunStaticMethod_Adv(std::string_view dllName, std::string_view className, std::string_view methodName,
                                      const Args& args) {
    return RunStaticNestedMethod_Adv(dllName, className, "", methodName, args);
}

std::any OReflex::RunStaticMethod_Adv(std::string_view className, std::string_view methodName, const Args& args) {
    return RunStaticNestedMethod_Adv(DefaultDllName, className, "", methodName, args);
}

std::any OReflex::RunStaticNestedMethod_Adv(std::string_view dllName, std::string_view className,
                                            std::string_view nestedType, std::string_view methodName,
                                            const Args& args) {
    const ClassInfo* type = Search(dllName, className, nestedType, true);
    return type ? Call(*type, methodName, args) : std::any();
}

std::any OReflex::RunStaticNestedMethod_Adv(std::string_view className, std::string_view nestedType,
                                            std::string_view methodName, const Args& args) {
    return RunStaticNestedMethod_Adv(DefaultDllName, className, nestedType, methodName, args);
}

const ClassInfo* OReflex::GetType(std::string_view dllName, std::string_view className, std::string_view nestedType) {
    return Search(dllName, className, nestedType, false);
}

const ClassInfo* OReflex::GetType(std::string_view className, std::string_view nestedType) {
    return Search(DefaultDllName, className, nestedType, false);
}

}  // namespace Tarvex::Help
