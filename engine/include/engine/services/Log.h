#pragma once
// The engine's log: three levels, any number of sinks, safe to call from any thread.

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Object;

enum class LogLevel { Info, Warning, Error };

std::string_view LevelName(LogLevel level);

// Receives every line written to the log. Write may be called from several threads at once;
// the log serialises the calls, so a sink needs no lock of its own for that.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view text, const Object* context) = 0;
};

// Writes "[level] text" lines to standard error. The default sink.
class StderrSink final : public LogSink {
public:
    void Write(LogLevel level, std::string_view text, const Object* context) override;
};

struct LogEntry {
    LogLevel level;
    std::string text;
    const Object* context;  // identity only: the object may be gone by the time it is read
};

// Keeps every line with its level and exact text, for tests to assert on.
class CaptureSink final : public LogSink {
public:
    void Write(LogLevel level, std::string_view text, const Object* context) override;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Texts(LogLevel level) const;
    bool Contains(LogLevel level, std::string_view text) const;
    bool AnyContaining(LogLevel level, std::string_view fragment) const;
    size_t Count(LogLevel level) const;
    void Clear();

private:
    mutable std::mutex _mutex;  // guards _entries
    std::vector<LogEntry> _entries;
};

namespace Log {

void Write(LogLevel level, std::string_view text, const Object* context = nullptr);
inline void Info(std::string_view text, const Object* context = nullptr) { Write(LogLevel::Info, text, context); }
inline void Warning(std::string_view text, const Object* context = nullptr) { Write(LogLevel::Warning, text, context); }
inline void Error(std::string_view text, const Object* context = nullptr) { Write(LogLevel::Error, text, context); }

void AddSink(std::shared_ptr<LogSink> sink);
void RemoveSink(const std::shared_ptr<LogSink>& sink);
// Replaces every sink; an empty list silences the log.
void SetSinks(std::vector<std::shared_ptr<LogSink>> sinks);
std::vector<std::shared_ptr<LogSink>> Sinks();
std::shared_ptr<LogSink> DefaultSink();

// The full text form of a failure: its type and message, as the error lines print it.
std::string ExceptionText(const std::exception_ptr& failure);

}  // namespace Log

// For tests and tools: while alive, every line goes to one capture sink only (or, with
// keepOthers, to it as well as the sinks that were there); the old sinks come back after.
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(bool keepOthers = false);
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    CaptureSink& operator*() const { return *_sink; }
    CaptureSink* operator->() const { return _sink.get(); }

private:
    std::shared_ptr<CaptureSink> _sink;
    std::vector<std::shared_ptr<LogSink>> _previous;
};

}  // namespace Engine
