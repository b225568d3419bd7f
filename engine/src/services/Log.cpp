/*
 * Passes each message to a shared list of sinks, in list order and under one mutex. StderrSink
 * prints a line, CaptureSink stores entries for later queries, and ScopedLogCapture swaps the list
 * for its lifetime and then restores it. The mutex is held while sinks run and is not recursive,
 * so a sink's Write must not log or change the list.
 */
#include "engine/services/Log.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace Engine {

std::string_view LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void StderrSink::Write(LogLevel level, std::string_view text, const Object*) {
    std::string line;
    // The longest frame, "[warning] " with the newline, takes 11 characters, so 12 spares a second
    // allocation.
    line.reserve(text.size() + 12);
    line += '[';
    line += LevelName(level);
    line += "] ";
    line += text;
    line += '\n';
    // One call for the finished line, so that output from other threads can't land in the middle
    // of it.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void CaptureSink::Write(LogLevel level, std::string_view text, const Object* context) {
    std::lock_guard lock(_mutex);
    // The text is copied because the view need not outlive the call.
    _entries.push_back({level, std::string(text), context});
}

std::vector<LogEntry> CaptureSink::Entries() const {
    std::lock_guard lock(_mutex);
    // A copy made under the lock, so the caller can walk it while other threads go on logging.
    return _entries;
}

std::vector<std::string> CaptureSink::Texts(LogLevel level) const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> texts;
    for (const auto& e : _entries)
        if (e.level == level) texts.push_back(e.text);
    return texts;
}

bool CaptureSink::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(_mutex);
    // Matches the whole text: "disk" does not find the entry "disk full" here, but does in
    // AnyContaining.
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const LogEntry& e) { return e.level == level && e.text == text; });
}

bool CaptureSink::AnyContaining(LogLevel level, std::string_view fragment) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_entries.begin(), _entries.end(), [&](const LogEntry& e) {
        return e.level == level && e.text.find(fragment) != std::string::npos;
    });
}

size_t CaptureSink::Count(LogLevel level) const {
    std::lock_guard lock(_mutex);
    return static_cast<size_t>(
        std::count_if(_entries.begin(), _entries.end(), [&](const LogEntry& e) { return e.level == level; }));
}

void CaptureSink::Clear() {
    std::lock_guard lock(_mutex);
    _entries.clear();
}

namespace {

struct LogState {
    std::mutex mutex;  // guards sinks and serialises every write to them
    // Must stay declared before sinks, whose initializer reads it.
    std::shared_ptr<LogSink> defaultSink = std::make_shared<StderrSink>();
    std::vector<std::shared_ptr<LogSink>> sinks{defaultSink};
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: worker threads may log during exit
    return *state;
}

std::string Demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that can't be demangled is returned as it came; readable is then null, which free
    // accepts.
    std::string result = (status == 0 && readable) ? readable : name;
    std::free(readable);
    return result;
}

}  // namespace

namespace Log {

void Write(LogLevel level, std::string_view text, const Object* context) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // A sink that throws ends the loop, so later sinks miss the message and the caller gets the
    // exception.
    for (auto& sink : state.sinks) sink->Write(level, text, context);
}

void AddSink(std::shared_ptr<LogSink> sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.push_back(std::move(sink));
}

void RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // Removes every occurrence, so a sink added twice is gone after one call.
    std::erase(state.sinks, sink);
}

void SetSinks(std::vector<std::shared_ptr<LogSink>> sinks) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks = std::move(sinks);
}

std::vector<std::shared_ptr<LogSink>> Sinks() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.sinks;
}

// Needs no lock, since defaultSink is set when the state is built and not assigned again.
std::shared_ptr<LogSink> DefaultSink() { return State().defaultSink; }

// Rethrows the failure to learn its type. A std::runtime_error holding "disk full" gives
// "std::runtime_error: disk full", with the dynamic type even when caught through the base class.
std::string ExceptionText(const std::exception_ptr& failure) {
    if (!failure) return "no failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return Demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        // Names the type of the exception being handled, so a thrown 42 gives "int: (not a
        // std::exception)".
        auto* type = abi::__cxa_current_exception_type();
        return (type ? Demangle(type->name()) : std::string("unknown")) + ": (not a std::exception)";
    }
}

}  // namespace Log

ScopedLogCapture::ScopedLogCapture(bool keepOthers) : _sink(std::make_shared<CaptureSink>()), _previous(Log::Sinks()) {
    auto sinks = keepOthers ? _previous : std::vector<std::shared_ptr<LogSink>>{};
    sinks.push_back(_sink);
    Log::SetSinks(std::move(sinks));
}

// Restores the list saved at construction: sinks added or removed meanwhile are undone, and nested
// captures must end in reverse order.
ScopedLogCapture::~ScopedLogCapture() { Log::SetSinks(std::move(_previous)); }

}  // namespace Engine
