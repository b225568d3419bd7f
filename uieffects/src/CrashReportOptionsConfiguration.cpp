/*
 * Logs one line, then sets the crash reporter's sample rate to 1.0, the full rate.
 */
#include "uieffects/CrashReportOptionsConfiguration.h"

#include "engine/services/Log.h"

namespace UIEffects {

void CrashReportOptionsConfiguration::Configure(Engine::CrashReporting::Options& options) {
    Engine::Log::Info("Configuring Sentry options.");
    options.sampleRate = 1.0f;
}

}  // namespace UIEffects
