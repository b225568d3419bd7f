// The block memory of engine objects and routine frames across threads: blocks made on one
// thread and freed on another, threads that end holding freed blocks, and many threads at once
// (the `threaded` label runs these under ThreadSanitizer). Threads are ordered by joins only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/Object.h"

namespace {

using Engine::detail::AllocateBlock;
using Engine::detail::FreeBlock;

// Fills a block with a pattern of its owner's mark, and tells whether it still holds it.
void Stamp(void* block, std::size_t size, std::uint8_t mark) { std::memset(block, mark, size); }
bool Holds(const void* block, std::size_t size, std::uint8_t mark) {
    const auto* p = static_cast<const std::uint8_t*>(block);
    return std::all_of(p, p + size, [mark](std::uint8_t b) { return b == mark; });
}

// Every block of `blocks` is a different one, and none overlaps another.
bool Apart(std::vector<void*> blocks, std::size_t size) {
    std::sort(blocks.begin(), blocks.end());
    for (std::size_t i = 1; i < blocks.size(); ++i)
        if (static_cast<char*>(blocks[i - 1]) + size > static_cast<char*>(blocks[i])) return false;
    return true;
}

}  // namespace

// Blocks made here and freed by another thread (more than a thread keeps for itself) are made
// again without overlapping the blocks still in use, whose contents stay as written.
TEST(BlockMemory, BlocksFreedOnAnotherThreadAreMadeAgainApartFromLiveOnes) {
    constexpr std::size_t size = 48;
    constexpr int count = 3000;
    std::vector<void*> kept, passed;
    for (int i = 0; i < count; ++i) {
        kept.push_back(AllocateBlock(size));
        Stamp(kept.back(), size, 0x11);
        passed.push_back(AllocateBlock(size));
        Stamp(passed.back(), size, 0x22);
    }
    std::thread([&passed] {
        for (void* b : passed) FreeBlock(b, size);
    }).join();
    std::vector<void*> again;
    for (int i = 0; i < count; ++i) {
        again.push_back(AllocateBlock(size));
        Stamp(again.back(), size, 0x33);
    }
    for (void* b : kept) ASSERT_TRUE(Holds(b, size, 0x11));
    std::vector<void*> all = kept;
    all.insert(all.end(), again.begin(), again.end());
    EXPECT_TRUE(Apart(all, size));
    for (void* b : kept) FreeBlock(b, size);
    for (void* b : again) FreeBlock(b, size);
}

// A thread that ends with freed blocks it kept for itself hands them back: the next blocks of
// that size made elsewhere are those blocks, not new memory.
TEST(BlockMemory, AThreadThatEndsHandsItsFreedBlocksBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer every block comes from the global allocator";
#endif
    constexpr std::size_t size = 1000;  // a size class nothing else in this program uses
    constexpr int count = 40;
    std::set<void*> freedThere;
    std::thread([&freedThere] {
        std::vector<void*> blocks;
        for (int i = 0; i < count; ++i) blocks.push_back(AllocateBlock(size));
        for (void* b : blocks) {
            freedThere.insert(b);
            FreeBlock(b, size);
        }
    }).join();
    std::vector<void*> made;
    for (int i = 0; i < count; ++i) made.push_back(AllocateBlock(size));
    for (void* b : made) EXPECT_TRUE(freedThere.count(b)) << "a new block while freed ones were kept";
    for (void* b : made) FreeBlock(b, size);
}

// Threads that make, check and free blocks of several sizes and hand half of them to each
// other: no block is given to two owners at once.
TEST(BlockMemory, ThreadsThatTradeBlocksNeverShareOne) {
    constexpr int threads = 4, rounds = 200, perRound = 40;
    std::mutex mutex;  // guards pile
    std::vector<std::pair<void*, std::size_t>> pile;
    std::vector<std::thread> workers;
    std::vector<int> faults(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const auto mark = static_cast<std::uint8_t>(0x40 + t);
            for (int r = 0; r < rounds; ++r) {
                std::vector<std::pair<void*, std::size_t>> mine;
                for (int i = 0; i < perRound; ++i) {
                    const std::size_t size = 16 * static_cast<std::size_t>(1 + (i + r + t) % 8);
                    mine.emplace_back(AllocateBlock(size), size);
                    Stamp(mine.back().first, size, mark);
                }
                for (auto [b, size] : mine)
                    if (!Holds(b, size, mark)) ++faults[static_cast<std::size_t>(t)];
                std::vector<std::pair<void*, std::size_t>> taken;
                {
                    std::lock_guard lock(mutex);
                    for (int i = 0; i < perRound / 2; ++i) pile.push_back(mine[static_cast<std::size_t>(i)]);
                    const std::size_t take = std::min<std::size_t>(pile.size(), perRound / 2);
                    taken.assign(pile.end() - static_cast<std::ptrdiff_t>(take), pile.end());
                    pile.resize(pile.size() - take);
                }
                for (int i = perRound / 2; i < perRound; ++i)
                    FreeBlock(mine[static_cast<std::size_t>(i)].first, mine[static_cast<std::size_t>(i)].second);
                for (auto [b, size] : taken) FreeBlock(b, size);
            }
        });
    for (auto& w : workers) w.join();
    for (auto [b, size] : pile) FreeBlock(b, size);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(faults[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
