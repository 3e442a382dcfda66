#pragma once
// The engine log, on spdlog. Texts are passed through unchanged so tests can assert them.
#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
};

class Debug {
public:
    static void Log(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);
    template <class... A>
    static void LogFormat(fmt::format_string<A...> f, A&&... a) {
        Log(fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void LogWarningFormat(fmt::format_string<A...> f, A&&... a) {
        LogWarning(fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void LogErrorFormat(fmt::format_string<A...> f, A&&... a) {
        LogError(fmt::format(f, std::forward<A>(a)...));
    }
    /// Sets the level printed to the console: "debug", "info", "warning", "error" or "off".
    /// Returns false for an unknown name.
    static bool SetConsoleLevel(std::string_view level);
    static void Write(LogLevel level, std::string_view text);
};

/// Collects every log entry written while it exists (from any thread). For tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogEntry> Entries() const;
    /// True when some entry of the level has exactly this text.
    bool Contains(std::string_view text, LogLevel level) const;
    bool Contains(std::string_view text) const;
    /// Number of entries whose text contains `fragment`.
    int Count(std::string_view fragment) const;
    void Clear();

private:
    friend class Debug;
    void Add(LogLevel level, std::string_view text);
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace engine
