/*
 * Sends each log text to the console logger and then to every registered LogCapture. A capture
 * joins gCaptures on construction and leaves it on destruction, both under gCaptureMutex, which
 * Write also holds while delivering, so delivery cannot overlap with a capture leaving the list.
 * Locks are taken in one order: gCaptureMutex first, then the capture's own mutex_.
 */
#include "engine/core/Debug.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace engine {

namespace {
std::mutex gCaptureMutex;
std::vector<LogCapture*> gCaptures;

// The static is built once, on first use; spdlog throws if a logger name is registered twice.
spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("korvath");
        l->set_pattern("[%l] %v");
        l->set_level(spdlog::level::info);
        return l;
    }();
    return *logger;
}
}  // namespace

void Debug::Write(LogLevel level, std::string_view text) {
    switch (level) {
        case LogLevel::Info:
            // The text is an argument, not the format string, so braces in it print literally.
            Logger().info("{}", text);
            break;
        case LogLevel::Warning:
            Logger().warn("{}", text);
            break;
        case LogLevel::Error:
            Logger().error("{}", text);
            break;
    }
    // Captures receive the entry whatever console level is set.
    std::lock_guard lock(gCaptureMutex);
    for (LogCapture* c : gCaptures) c->Add(level, text);
}

void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }

bool Debug::SetConsoleLevel(std::string_view level) {
    static const std::pair<std::string_view, spdlog::level::level_enum> kLevels[] = {{"debug", spdlog::level::debug},
                                                                                     {"info", spdlog::level::info},
                                                                                     {"warning", spdlog::level::warn},
                                                                                     {"error", spdlog::level::err},
                                                                                     {"off", spdlog::level::off}};
    // Matching is exact: "Warning" returns false and leaves the level as it was.
    for (auto& [name, lvl] : kLevels)
        if (name == level) {
            Logger().set_level(lvl);
            return true;
        }
    return false;
}

LogCapture::LogCapture() {
    std::lock_guard lock(gCaptureMutex);
    gCaptures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(gCaptureMutex);
    gCaptures.erase(std::remove(gCaptures.begin(), gCaptures.end(), this), gCaptures.end());
}

void LogCapture::Add(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(text)});
}

// Returns a copy, so the caller can walk it while other threads keep logging.
std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool LogCapture::Contains(std::string_view text, LogLevel level) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const LogEntry& e) { return e.level == level && e.text == text; });
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.text == text; });
}

// Counts entries, not occurrences: "aa" in "aaaa" adds one, and an empty fragment matches every
// entry.
int LogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
        return e.text.find(fragment) != std::string::npos;
    }));
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace engine
