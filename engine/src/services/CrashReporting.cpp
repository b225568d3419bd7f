/*
 * Keeps one process-wide record of a started flag and its options, which Start fills, Stop resets
 * and the two getters read.
 */
#include "engine/services/CrashReporting.h"

#include <stdexcept>
#include <string>

#include "engine/core/Frame.h"

namespace Engine::CrashReporting {

namespace {

struct Service {
    bool started = false;
    Options options;
};

Service& State() {
    static Service service;  // main thread only
    return service;
}

void RequireMainThread(const char* what) {
    if (!IsMainThread()) throw std::logic_error(std::string("CrashReporting::") + what + ": main thread only");
}

}  // namespace

const Options& Start(OptionsConfiguration* configuration) {
    RequireMainThread("Start");
    Service& s = State();
    if (s.started) throw std::logic_error("CrashReporting::Start: the service has already started");
    // Filled in a local first, so a Configure that throws leaves the service not started and its
    // stored options untouched.
    Options options;
    if (configuration) configuration->Configure(options);
    s.options = options;
    s.started = true;
    return s.options;
}

void Stop() {
    RequireMainThread("Stop");
    // Also returns the options to their defaults, which a reference handed out by Start then
    // shows.
    State() = Service{};
}

bool IsStarted() noexcept { return State().started; }

const Options& CurrentOptions() noexcept { return State().options; }

}  // namespace Engine::CrashReporting
