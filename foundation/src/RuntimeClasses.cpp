#include "foundation/RuntimeClasses.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/services/Log.h"

namespace Tarvex::Help {

namespace detail {

namespace {

// The classes of one module block.
struct Block {
    const void* marker = nullptr;
    ModuleInfo home;  // the module that holds the block, as it was when the block was published
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::string_view, const ClassInfo*> byName;  // keys view the full names

    const ClassInfo* Find(std::string_view fullName) const {
        auto it = byName.find(fullName);
        return it == byName.end() ? nullptr : it->second;
    }
};

// A block that failed, with the block's marker (its failure leaves when its module does).
struct Failure {
    const void* marker = nullptr;
    RegistrationFailure failure;
};

struct Registry {
    std::mutex lock;                             // guards `blocks` and `failures`
    std::vector<std::unique_ptr<Block>> blocks;  // published, in registration order
    std::vector<Failure> failures;               // of the modules still loaded, oldest first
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
    module.location =
        info->dlpi_name && *info->dlpi_name ? info->dlpi_name : (modules.empty() ? ProgramLocation() : "");
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        module.segments.emplace_back(start, start + header.p_memsz);
    }
    modules.push_back(std::move(module));
    return 0;
}

// The loaded module whose address ranges hold `address` (empty when none does).
ModuleInfo ModuleOf(const void* address) {
    for (auto& module : LoadedModules())
        if (module.Contains(address)) return module;
    return {};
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

    // Takes out of the published blocks every class whose base chain or declaring class runs
    // through a class of `gone` (or through one taken out before it), and says which in `notes`.
    static void DropDependants(Registry& registry, const std::vector<std::unique_ptr<Block>>& gone,
                               std::vector<std::string>& notes) {
        std::unordered_set<const ClassInfo*> leaving;
        for (const auto& block : gone)
            for (const auto& c : block->classes) leaving.insert(c.get());
        // Marking first, with every name still in place, until no class joins any more.
        std::unordered_map<const ClassInfo*, ClassInfo*> outerOf;
        for (bool joined = true; joined;) {
            joined = false;
            for (const auto& block : registry.blocks) {
                for (const auto& c : block->classes) {
                    if (leaving.contains(c.get())) continue;
                    auto* outer = const_cast<ClassInfo*>(block->Find(DeclaringName(c->_fullName)));
                    if (!leaving.contains(c->_base) && !(outer && leaving.contains(outer))) continue;
                    leaving.insert(c.get());
                    if (outer) outerOf[c.get()] = outer;
                    notes.push_back("the class '" + c->_fullName + "' of " + block->home.location +
                                    " leaves the registry: its base chain or declaring class was in " +
                                    gone.front()->home.location + ", which is unloaded");
                    joined = true;
                }
            }
        }
        for (const auto& block : registry.blocks) {
            std::erase_if(block->classes, [&](const std::unique_ptr<ClassInfo>& c) {
                if (!leaving.contains(c.get())) return false;
                block->byName.erase(c->_fullName);  // its key views the name about to go
                if (auto outer = outerOf.find(c.get()); outer != outerOf.end())
                    std::erase(outer->second->_nested, c.get());
                return true;
            });
        }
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
    block->home = ModuleOf(marker);
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    // A name is registered once per module, whichever of its blocks holds it.
    for (const auto& other : registry.blocks) {
        if (!other->home.Contains(marker)) continue;
        for (const auto& c : block->classes)
            if (other->Find(c->FullName()))
                throw InvalidOperationError("the class '" + c->FullName() + "' is registered twice in " +
                                            block->home.location);
    }
    registry.blocks.push_back(std::move(block));
}

void PublishModuleBlock(const void* marker, void (*body)()) noexcept {
    std::string reason;
    try {
        RegisterModuleBlock(marker, body);
        return;
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "an error that is no std::exception";
    }
    try {
        RegistrationFailure failure{ModuleOf(marker).location, std::move(reason)};
        Engine::Log::Error("a block of classes of " + failure.module + " is not published: " + failure.reason);
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        registry.failures.push_back(Failure{marker, std::move(failure)});
    } catch (...) {
        // No memory left to report it: the block stays unpublished all the same.
    }
}

void ForgetModuleBlock(const void* marker) {
    Registry& registry = TheRegistry();
    std::vector<std::unique_ptr<Block>> gone;
    std::vector<std::string> notes;
    {
        std::lock_guard guard(registry.lock);
        std::erase_if(registry.failures, [marker](const Failure& f) { return f.marker == marker; });
        for (auto it = registry.blocks.begin(); it != registry.blocks.end();) {
            if ((*it)->marker == marker) {
                gone.push_back(std::move(*it));
                it = registry.blocks.erase(it);
            } else {
                ++it;
            }
        }
        if (!gone.empty()) RegistryAccess::DropDependants(registry, gone, notes);
    }
    for (const std::string& note : notes) Engine::Log::Warning(note);
}

ClassInfo* AddClass(std::unique_ptr<ClassInfo> info) {
    if (pending.empty())
        throw InvalidOperationError("classes are registered inside a TARVEX_MODULE_CLASSES block ('" +
                                    info->FullName() + "')");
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
                throw ArgumentError("several public methods of '" + c->_fullName + "' are named '" + std::string(name) +
                                    "'");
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
    throw ArgumentError("no public constructor of '" + _fullName + "' accepts " + std::to_string(args.size()) +
                        " such arguments");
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
        throw ArgumentError("the target of '" + _name + "' is not an instance of '" + _declaringClass->FullName() +
                            "'");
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

std::vector<RegistrationFailure> RegistrationFailures() {
    detail::Registry& registry = detail::TheRegistry();
    std::lock_guard guard(registry.lock);
    std::vector<RegistrationFailure> failures;
    for (const auto& f : registry.failures) failures.push_back(f.failure);
    return failures;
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
