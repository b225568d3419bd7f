#pragma once
// The mobile build's configuration of the crash-reporting options: the service hands it its
// options once, on the main thread, when it starts at application start
// (engine/services/CrashReporting.h). It logs "Configuring Sentry options." at information
// level and reports every error event (sample rate 1.0); every other option keeps what the
// service's settings give it.

#include "engine/services/CrashReporting.h"

namespace UIEffects {

class CrashReportOptionsConfiguration final : public Engine::CrashReporting::OptionsConfiguration {
public:
    void Configure(Engine::CrashReporting::Options& options) override;
};

}  // namespace UIEffects
