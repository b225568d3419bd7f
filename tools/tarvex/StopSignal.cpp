#include "StopSignal.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <string>

#include "ToolOutput.h"

namespace Tarvex::Tool {

namespace detail {

// The signal that arrived: the only state of the tool outside its commands, because a signal
// handler reaches nothing else (a lock-free atomic of static storage).
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordStopSignal(int signal) { stopSignal.store(signal); }

}  // namespace detail

void CatchStopSignals() {
    detail::stopSignal = 0;
    std::signal(SIGINT, detail::RecordStopSignal);
    std::signal(SIGTERM, detail::RecordStopSignal);
}

bool StopRequested() { return detail::stopSignal.load() != 0; }

int StopStatus() { return 128 + (detail::stopSignal.load() == 0 ? SIGINT : detail::stopSignal.load()); }

void EndStopped(std::string_view command, std::string_view what) {
    const bool terminated = detail::stopSignal.load() == SIGTERM;
    PrintError(command, std::string(terminated ? "terminated" : "interrupted") + "; " + std::string(what));
    throw CLI::RuntimeError(StopStatus());
}

}  // namespace Tarvex::Tool
