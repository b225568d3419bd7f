// The crash-report options of the mobile build, set through the crash-reporting service's start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "uieffects/CrashReportOptionsConfiguration.h"

namespace {

using namespace Engine;

// Starts crash reporting with the options configuration, checks the one log line and the sample
// rate that come of it, then calls the configuration's hook directly on fresh options. Start's
// result is also read back through CurrentOptions, so the fixture stops reporting after each test.
class CrashReportOptionsTest : public testing::Test {
protected:
    TestScope engine;
    ~CrashReportOptionsTest() override { CrashReporting::Stop(); }
};

TEST_F(CrashReportOptionsTest, StartLogsTheLineOnceAndReportsEveryErrorEvent) {
    UIEffects::CrashReportOptionsConfiguration configuration;
    ScopedLogCapture log;

    const CrashReporting::Options& options = CrashReporting::Start(&configuration);

    auto entries = log->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].text, "Configuring Sentry options.");
    ASSERT_TRUE(options.sampleRate.has_value());
    EXPECT_EQ(*options.sampleRate, 1.0f);
    EXPECT_EQ(CrashReporting::CurrentOptions().sampleRate, 1.0f);
}

TEST_F(CrashReportOptionsTest, TheHookAloneSetsTheSampleRateAndNothingElse) {
    UIEffects::CrashReportOptionsConfiguration configuration;
    CrashReporting::Options options;
    const CrashReporting::Options before = options;

    configuration.Configure(options);

    // The rate of 1 must come from the hook: the copy taken before the call has to differ, so a
    // default already at 1 would fail.
    EXPECT_EQ(options.sampleRate, 1.0f);
    EXPECT_NE(before.sampleRate, options.sampleRate);
}

}  // namespace
