/*
 * Runs LockDict and NDir from eight or more threads at once and checks what each thread sees.
 * Every test holds its threads at a latch so that their work overlaps, counts failures in an
 * atomic and asserts on it after joining. NDir's fields are static, so each NDir test sets the
 * base folders before it starts a thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "zutil/LockDict.h"
#include "zutil/NDir.h"

namespace {
constexpr int kThreads = 8;
constexpr int kKeysPerThread = 2000;
}  // namespace

TEST(LockDictThreadedTest, ConcurrentAddAndContainsKey) {
    QX::LockDict<int, std::string> dict;
    std::latch start(kThreads);
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kKeysPerThread; ++i) {
                // Thread t owns keys t * 2000 to t * 2000 + 1999 (thread 3 has 6000 to 7999), so
                // no other thread touches them and a miss right after Add is an error.
                int key = t * kKeysPerThread + i;
                dict.Add(key, std::to_string(key));
                dict.Add(-1, std::to_string(t));  // every thread replaces one shared key
                if (!dict.ContainsKey(key)) ++missing;
                dict.ContainsKey((t + 1) % kThreads * kKeysPerThread + i);  // another thread's key, maybe there
                std::string value;
                if (!dict.TryGet(key, value) || value != std::to_string(key)) ++missing;
                dict.Count();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(missing.load(), 0);
    // 8 * 2000 = 16000 separate keys, and the shared -1 counts once however often it is replaced.
    EXPECT_EQ(dict.Count(), static_cast<size_t>(kThreads * kKeysPerThread + 1));
    // Each thread's keys appear in the order it added them.
    std::vector<int> last(kThreads, -1);
    for (const auto& [key, value] : dict._data) {
        if (key == -1) continue;
        EXPECT_EQ(value, std::to_string(key));
        // Integer division gives back the adding thread: 6001 / 2000 is 3.
        int t = key / kKeysPerThread;
        EXPECT_GT(key, last[t]);
        last[t] = key;
    }
    dict._data.clear();  // direct use once the threads are done
    EXPECT_FALSE(dict.ContainsKey(0));
}

TEST(NDirThreadedTest, RepeatedInitWhileOtherThreadsReadTheFields) {
    QX::NDir::SetBaseFolders("/persist", "/stream");
    QX::NDir::Init();
    // One more than the readers, because the main thread arrives too; with fewer arrivals the
    // latch would never open.
    std::latch start(kThreads + 1);
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 20000; ++i) {
                if (i % 2) QX::NDir::Init();  // workers resolve paths too
                if (QX::NDir::Sys_persistentDataPath + "x" != "/persist/x" ||
                    QX::NDir::WWW_StreamingAssets != "file:///stream/")
                    ++wrong;
            }
        });
    }
    start.arrive_and_wait();
    for (int i = 0; i < 20000; ++i) QX::NDir::Init();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NDirThreadedTest, FirstInitRacingOnSeveralThreadsAppliesOnce) {
    QX::NDir::SetBaseFolders("/first", "/second");
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // No Init has run since SetBaseFolders, so the threads race to apply the new folders,
            // and each must see them once its own call returns.
            QX::NDir::Init();
            if (QX::NDir::Sys_persistentDataPath != "/first/" || QX::NDir::Sys_StreamingAssets != "/second/") ++wrong;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
