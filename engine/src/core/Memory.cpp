// Slab memory for engine objects and routine frames. Any thread: the pool is behind its mutex,
// and each thread keeps the blocks it frees in lists of its own.

#include <cstdint>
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

namespace {

// Blocks freed on a thread are kept for that thread's next allocations of their size, so the
// frame loop's routine frames and objects (made and freed on the main thread) go without the
// pool's mutex. Each list holds at most kCachedPerClass blocks: beyond that, half of them go
// back to the pool, so a thread that frees what others make does not hoard them. Plain data,
// valid for the whole life of its thread; a thread's lists go back to the pool when it ends.
constexpr std::size_t kCachedPerClass = 256;

struct ThreadLists {
    FreeBlockNode* free[kClasses];
    std::uint32_t count[kClasses];
    bool closed;  // the thread is ending: its blocks went back to the pool
};

thread_local ThreadLists tlsLists;

// Gives `count` blocks from the head of the thread's list of `index` back to the pool.
void GiveBack(std::size_t index, std::uint32_t count) {
    if (count == 0) return;
    FreeBlockNode* first = tlsLists.free[index];
    FreeBlockNode* last = first;
    for (std::uint32_t i = 1; i < count; ++i) last = last->next;
    tlsLists.free[index] = last->next;
    tlsLists.count[index] -= count;
    auto& pool = Pool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[index];
    last->next = c.free;
    c.free = first;
}

// Its destructor hands the thread's lists back to the pool when the thread ends.
struct ThreadListsOwner {
    ThreadListsOwner() = default;
    ThreadListsOwner(const ThreadListsOwner&) = delete;
    ThreadListsOwner& operator=(const ThreadListsOwner&) = delete;
    ~ThreadListsOwner() {
        for (std::size_t i = 0; i < kClasses; ++i) GiveBack(i, tlsLists.count[i]);
        tlsLists.closed = true;
    }
};

// Whether the thread may keep blocks: once per thread, this arranges their return at its end.
bool ThreadKeepsBlocks() {
    if (tlsLists.closed) return false;
    thread_local ThreadListsOwner owner;
    return true;
}

}  // namespace

void* AllocateBlock(std::size_t size) {
    if (size == 0) size = 1;
    if (!kPooled || size > kLargest) return ::operator new(size);
    const std::size_t index = ClassOf(size);
    if (FreeBlockNode* block = tlsLists.free[index]) {
        tlsLists.free[index] = block->next;
        --tlsLists.count[index];
        return block;
    }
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
    const std::size_t index = ClassOf(size);
    auto* node = static_cast<FreeBlockNode*>(block);
    if (ThreadKeepsBlocks()) {
        node->next = tlsLists.free[index];
        tlsLists.free[index] = node;
        if (++tlsLists.count[index] > kCachedPerClass) GiveBack(index, kCachedPerClass / 2);
        return;
    }
    auto& pool = Pool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[index];
    node->next = c.free;
    c.free = node;
}

}  // namespace Engine::detail
