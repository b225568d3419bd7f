#pragma once
// The crash-reporting service: its options, and its start, at which the application adjusts the
// options in code.
//
// The client reports crashes and error events through a crash-reporting service (the SDK of a
// crash-reporting vendor in a shipped client). At application start the start-up code calls
// Start once with the application's configuration object: the options begin at the service's
// defaults, the configuration's hook is called once with them, and what it left is in force.
// The service runs without a configuration object too (the defaults stay).
//
// Main thread only: Start and Stop throw std::logic_error elsewhere.

#include <optional>

namespace Engine::CrashReporting {

struct Options {
    // The fraction of error events that are reported, from 0 to 1; none: the service's default,
    // every event.
    std::optional<float> sampleRate;
};

// The application's configuration object: the service hands it the options before it starts.
class OptionsConfiguration {
public:
    virtual ~OptionsConfiguration() = default;
    // The configuration hook: adjusts `options`; called once, on the main thread, by Start.
    virtual void Configure(Options& options) = 0;
};

// Starts the service: default options, then `configuration->Configure` once when a
// configuration is given. Gives the options in force. Throws std::logic_error when the service
// has already started (Stop first) or off the main thread; a failure that escapes the hook is
// passed on, and the service stays stopped.
const Options& Start(OptionsConfiguration* configuration);
// Stops the service (at shutdown, and between tests); its options go back to the defaults.
void Stop();
bool IsStarted() noexcept;
// The options in force: the defaults while the service is stopped.
const Options& CurrentOptions() noexcept;

}  // namespace Engine::CrashReporting
