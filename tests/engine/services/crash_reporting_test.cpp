// The crash-reporting service's start: default options, the configuration hook called once on
// the main thread, and misuse refused.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/core/Frame.h"
#include "engine/services/CrashReporting.h"

namespace {

using namespace Engine;

// Records what the hook was given, then changes the rate. With fail set it throws after recording
// but before the change.
class CountingConfiguration final : public CrashReporting::OptionsConfiguration {
public:
    void Configure(CrashReporting::Options& options) override {
        ++calls;
        seenRate = options.sampleRate;
        onMainThread = IsMainThread();
        if (fail) throw std::runtime_error("hook failed");
        options.sampleRate = 0.25f;
    }
    int calls = 0;
    // Starts at a value that differs from the expected empty default, so a hook that was never
    // called cannot pass the check.
    std::optional<float> seenRate = 9.0f;
    bool onMainThread = false;
    bool fail = false;
};

class CrashReportingTest : public testing::Test {
protected:
    TestScope engine;
    // The service's state outlasts a single test, so each one ends stopped, even after a failed
    // assertion. This body runs before the engine member is destroyed.
    ~CrashReportingTest() override { CrashReporting::Stop(); }
};

TEST_F(CrashReportingTest, StartHandsTheDefaultsToTheHookOnceAndKeepsWhatItLeft) {
    CountingConfiguration configuration;

    const auto& options = CrashReporting::Start(&configuration);

    EXPECT_EQ(configuration.calls, 1);
    EXPECT_TRUE(configuration.onMainThread);
    EXPECT_EQ(configuration.seenRate, std::nullopt) << "the default: every event";
    EXPECT_EQ(options.sampleRate, 0.25f);
    EXPECT_TRUE(CrashReporting::IsStarted());
    EXPECT_THROW(CrashReporting::Start(&configuration), std::logic_error);
    // The count is still 1, so the second start was refused before it reached the hook.
    EXPECT_EQ(configuration.calls, 1);
}

TEST_F(CrashReportingTest, WithoutAConfigurationTheDefaultsStayAndStopRestoresThem) {
    CountingConfiguration configuration;
    CrashReporting::Start(&configuration);
    CrashReporting::Stop();
    EXPECT_FALSE(CrashReporting::IsStarted());
    // The hook had set 0.25, so an empty rate here shows that Stop discarded it.
    EXPECT_EQ(CrashReporting::CurrentOptions().sampleRate, std::nullopt);

    EXPECT_EQ(CrashReporting::Start(nullptr).sampleRate, std::nullopt);
    EXPECT_TRUE(CrashReporting::IsStarted());
}

TEST_F(CrashReportingTest, AFailingHookLeavesTheServiceStopped) {
    CountingConfiguration configuration;
    configuration.fail = true;

    // The hook's own exception reaches the caller, not a replacement.
    EXPECT_THROW(CrashReporting::Start(&configuration), std::runtime_error);

    EXPECT_FALSE(CrashReporting::IsStarted());
    EXPECT_EQ(CrashReporting::CurrentOptions().sampleRate, std::nullopt);
}

TEST_F(CrashReportingTest, StartOffTheMainThreadIsRefused) {
    CountingConfiguration configuration;
    bool refused = false;
    std::thread other([&] {
        // An exception that left the thread function would terminate the process, so it is caught
        // here and passed on as a flag.
        try {
            CrashReporting::Start(&configuration);
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    // The join must come before the reads below, since the flag and the counter are not atomic.
    other.join();

    EXPECT_TRUE(refused);
    EXPECT_EQ(configuration.calls, 0);
    EXPECT_FALSE(CrashReporting::IsStarted());
}

}  // namespace
