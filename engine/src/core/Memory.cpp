// Slab memory for engine objects and routine frames.

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/Object.h"

namespace Engine::detail {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kClasses = kLargest / kGranule;
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlockNode {
    FreeBlockNode* next;
};

struct SizeClass {
    FreeBlockNode* free = nullptr;  // blocks given back, reused first (newest first)
    char* bump = nullptr;           // the unused rest of the newest slab
    char* end = nullptr;
};

struct Slabs {
    std::mutex mutex;  // guards classes and slabs
    SizeClass classes[kClasses];
    std::vector<std::unique_ptr<char[]>> slabs;  // kept for the process's life
};

Slabs& Pool() {
    static Slabs* pool = new Slabs();  // never destroyed: objects may be freed during exit
    return *pool;
}

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

// Under AddressSanitizer every block comes from the global allocator, so that a use of a freed
// object is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

void* AllocateBlock(std::size_t size) {
    if (size == 0) size = 1;
    if (!kPooled || size > kLargest) return ::operator new(size);
    const std::size_t index = ClassOf(size);
    const std::size_t blockSize = (index + 1) * kGranule;
    auto& pool = Pool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[index];
    if (c.free) {
        FreeBlockNode* block = c.free;
        c.free = block->next;
        return block;
    }
    if (static_cast<std::size_t>(c.end - c.bump) < blockSize) {
        pool.slabs.push_back(std::make_unique_for_overwrite<char[]>(kSlabBytes));
        c.bump = pool.slabs.back().get();
        c.end = c.bump + kSlabBytes;
    }
    void* block = c.bump;
    c.bump += blockSize;
    return block;
}

void FreeBlock(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == 0) size = 1;
    if (!kPooled || size > kLargest) {
        ::operator delete(block, size);
        return;
    }
    auto& pool = Pool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[ClassOf(size)];
    auto* node = static_cast<FreeBlockNode*>(block);
    node->next = c.free;
    c.free = node;
}

}  // namespace Engine::detail
