/*
 * Checks the log sinks, the text made from exceptions, logging from several threads, and the
 * processor count setting. A scoped capture collects entries while it lives and gives the former
 * sinks back when it ends, so each log test reads only what it logged itself.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/services/Log.h"
#include "engine/services/Platform.h"

using Engine::LogLevel;

TEST(Log, CaptureKeepsLevelAndExactTextThenRestoresTheSinks) {
    const auto before = Engine::Log::Sinks();
    {
        Engine::ScopedLogCapture log;
        Engine::Log::Info("文件路径不能为空！");
        Engine::Log::Warning("w");
        Engine::Log::Error("下载失败：a \r\nb");
        auto entries = log->Entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].level, LogLevel::Info);
        EXPECT_EQ(entries[0].text, "文件路径不能为空！");
        EXPECT_EQ(entries[1].level, LogLevel::Warning);
        EXPECT_TRUE(log->Contains(LogLevel::Error, "下载失败：a \r\nb"));
        // The level is part of the match: the same text was logged, but as an error.
        EXPECT_FALSE(log->Contains(LogLevel::Info, "下载失败：a \r\nb"));
        EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    }
    EXPECT_EQ(Engine::Log::Sinks(), before);
}

TEST(Log, ExceptionTextNamesTypeAndMessage) {
    auto failure = std::make_exception_ptr(std::out_of_range("index 7"));
    EXPECT_EQ(Engine::Log::ExceptionText(failure), "std::out_of_range: index 7");
    // A thrown int has no message to show, so only the type name is looked for.
    EXPECT_NE(Engine::Log::ExceptionText(std::make_exception_ptr(42)).find("int"), std::string::npos);
}

TEST(Log, LinesFromManyThreadsAreKeptWhole) {
    Engine::ScopedLogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Engine::Log::Info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    // Joining comes before the counts, so that every line has been written when they are read.
    for (auto& t : threads) t.join();
    // 8 threads times 200 lines; a lost line would lower the count.
    EXPECT_EQ(log->Count(LogLevel::Info), 1600u);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "thread 7 line 199"));
}

TEST(Platform, ProcessorCountOverride) {
    Engine::Platform::SetProcessorCountOverride(3);
    EXPECT_EQ(Engine::Platform::ProcessorCount(), 3);
    // Clearing the override also keeps the 3 from reaching later tests in the same process.
    Engine::Platform::SetProcessorCountOverride(std::nullopt);
    EXPECT_EQ(Engine::Platform::ProcessorCount(), Engine::Platform::HardwareProcessorCount());
    EXPECT_GE(Engine::Platform::ProcessorCount(), 1);
}
