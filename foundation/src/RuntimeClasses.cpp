#include "foundation/RuntimeClasses.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>

namespace Tarvex::Help {

namespace detail {

namespace {

// The classes of one module block.
struct Block {
    const void* marker = nullptr;
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::string_view, const ClassInfo*> byName;  // keys view the full names

    const ClassInfo* Find(std::string_view fullName) const {
        auto it = byName.find(fullName);
        return it == byName.end() ? nullptr : it->second;
    }
};

struct Registry {
    std::mutex lock;                            // guards `blocks`
    std::vector<std::unique_ptr<Block>> blocks;  // published, in registration order
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The blocks this thread is registering (a module's registration may load another module).
thread_local std::vector<std::unique_ptr<Block>> pending;

// An address inside this library's module.
const char thisLibraryMarker = 0;

std::string ProgramLocation() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

int CollectModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& modules = *static_cast<std::vector<ModuleInfo>*>(data);
    ModuleInfo module;
    module.location = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : (modules.empty() ? ProgramLocation() : "");
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        module.segments.emplace_back(start, start + header.p_memsz);
    }
    modules.push_back(std::move(module));
    return 0;
}

}  // namespace

class RegistryAccess {
public:
    static ClassInfo MakeRoot() {
        ClassInfo root;
        root._fullName = root._name = "Object";
        root._base = nullptr;
        return root;
    }

    static ClassInfo* Add(Block& block, std::unique_ptr<ClassInfo> info) {
        if (block.Find(info->_fullName))
            throw InvalidOperationError("the class '" + info->_fullName + "' is registered twice");
        std::string declaring = DeclaringName(info->_fullName);
        ClassInfo* outer = nullptr;
        if (!declaring.empty()) {
            outer = const_cast<ClassInfo*>(block.Find(declaring));
            if (!outer)
                throw InvalidOperationError("the declaring class of '" + info->_fullName +
                                     "' is not registered before it in its block");
        }
        ClassInfo* added = info.get();
        block.classes.push_back(std::move(info));
        block.byName.emplace(added->_fullName, added);
        if (outer) outer->_nested.push_back(added);
        return added;
    }
};

void RegisterModuleBlock(const void* marker, void (*body)()) {
    pending.push_back(std::make_unique<Block>());
    pending.back()->marker = marker;
    std::unique_ptr<Block> block;
    try {
        body();
    } catch (...) {
        pending.pop_back();
        throw;
    }
    block = std::move(pending.back());
    pending.pop_back();
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.blocks.push_back(std::move(block));
}

void ForgetModuleBlock(const void* marker) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.blocks, [marker](const auto& block) { return block->marker == marker; });
}

ClassInfo* AddClass(std::unique_ptr<ClassInfo> info) {
    if (pending.empty())
        throw InvalidOperationError("classes are registered inside a TARVEX_MODULE_CLASSES block ('" + info->FullName() +
                             "')");
    return RegistryAccess::Add(*pending.back(), std::move(info));
}

const ClassInfo* FindRegistered(const std::type_info& type) {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        for (const auto& c : (*it)->classes)
            if (c->CppType() == type) return c.get();
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& block : registry.blocks)
        for (const auto& c : block->classes)
            if (c->CppType() == type) return c.get();
    return nullptr;
}

std::pair<std::string, std::string> SplitFullName(const std::string& fullName) {
    std::size_t last = fullName.find_last_of(".+");
    std::string name = last == std::string::npos ? fullName : fullName.substr(last + 1);
    std::string outermost = fullName.substr(0, fullName.find('+'));
    std::size_t dot = outermost.rfind('.');
    std::string ns = dot == std::string::npos ? std::string() : outermost.substr(0, dot);
    return {std::move(name), std::move(ns)};
}

std::string DeclaringName(const std::string& fullName) {
    std::size_t plus = fullName.rfind('+');
    return plus == std::string::npos ? std::string() : fullName.substr(0, plus);
}

}  // namespace detail

const ClassInfo& ClassInfo::Root() {
    static const ClassInfo root = detail::RegistryAccess::MakeRoot();
    return root;
}

const ClassInfo* ClassInfo::GetNestedType(std::string_view name) const {
    for (const ClassInfo* nested : _nested)
        if (nested->Name() == name) return nested;
    return nullptr;
}

const MethodInfo* ClassInfo::GetMethod(std::string_view name) const {
    for (const ClassInfo* c = this; c; c = c->_base) {
        const MethodInfo* found = nullptr;
        for (const MethodInfo& m : c->_methods) {
            if (m.Name() != name) continue;
            if (found)
                throw ArgumentError("several public methods of '" + c->_fullName + "' are named '" +
                                            std::string(name) + "'");
            found = &m;
        }
        if (found) return found;
    }
    return nullptr;
}

Instance ClassInfo::CreateInstance(const Args& args) const {
    for (const ConstructorInfo& c : _constructors)
        if (c.Accepts(args)) return Instance{c._make(args), this};
    if (args.empty()) throw ArgumentError("'" + _fullName + "' has no public parameterless constructor");
    throw ArgumentError("no public constructor of '" + _fullName + "' accepts " +
                                std::to_string(args.size()) + " such arguments");
}

std::shared_ptr<void> ClassInfo::Upcast(const Instance& instance, const ClassInfo& target) {
    if (!instance.type) return nullptr;
    if (&target == &Root()) return instance.object;
    void* p = instance.object.get();
    for (const ClassInfo* c = instance.type; c; c = c->_base) {
        if (c == &target) return std::shared_ptr<void>(instance.object, p);
        if (!c->_toBase) return nullptr;
        p = c->_toBase(p);
    }
    return nullptr;
}

const ClassInfo* ClassInfo::FindInChain(const ClassInfo* type, const std::type_info& cppType) {
    for (const ClassInfo* c = type; c; c = c->_base)
        if (c->CppType() == cppType) return c;
    return nullptr;
}

std::any MethodInfo::Invoke(const Instance& target, const Args& args) const {
    if (_isStatic) return _invoke(_function.get(), nullptr, args, _name);
    std::shared_ptr<void> self = ClassInfo::Upcast(target, *_declaringClass);
    if (!self)
        throw ArgumentError("the target of '" + _name + "' is not an instance of '" +
                                    _declaringClass->FullName() + "'");
    return _invoke(_function.get(), self.get(), args, _name);
}

bool ModuleInfo::Contains(const void* address) const {
    auto a = reinterpret_cast<std::uintptr_t>(address);
    return std::any_of(segments.begin(), segments.end(), [a](const auto& s) { return a >= s.first && a < s.second; });
}

std::vector<ModuleInfo> LoadedModules() {
    std::vector<ModuleInfo> modules;
    dl_iterate_phdr(&detail::CollectModule, &modules);
    return modules;
}

ModuleInfo ThisLibraryModule() {
    for (auto& module : LoadedModules())
        if (module.Contains(&detail::thisLibraryMarker)) return module;
    return {};
}

const ClassInfo* FindClassInModule(const ModuleInfo& module, std::string_view fullName) {
    detail::Registry& registry = detail::TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& block : registry.blocks)
        if (module.Contains(block->marker))
            if (const ClassInfo* found = block->Find(fullName)) return found;
    return nullptr;
}

}  // namespace Tarvex::Help
