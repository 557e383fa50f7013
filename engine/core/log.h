// engine/core/log.h
//
// The one log of the process. Lines go to stderr and to every listener, so a
// test can capture and assert the exact text, and a tool can count lines.
#pragma once

#include "engine/core/format.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class LogLevel { Debug, Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Listener = std::function<void(LogLevel, std::string_view)>;

    template <typename... Args>
    static void Debug(std::string_view fmt, const Args&... args) {
        if (minimumLevel <= LogLevel::Debug || !listeners().empty()) Write(LogLevel::Debug, Format(fmt, args...));
    }
    template <typename... Args>
    static void Info(std::string_view fmt, const Args&... args) { Write(LogLevel::Info, Format(fmt, args...)); }
    template <typename... Args>
    static void Warning(std::string_view fmt, const Args&... args) { Write(LogLevel::Warning, Format(fmt, args...)); }
    template <typename... Args>
    static void Error(std::string_view fmt, const Args&... args) { Write(LogLevel::Error, Format(fmt, args...)); }

    static void Write(LogLevel level, std::string_view text);

    // Listeners hear every line, Debug included, whatever reaches stderr.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

    // Lines below this level are not printed to stderr (listeners still hear them).
    static inline LogLevel minimumLevel = LogLevel::Info;
    static inline bool printToStderr = true;

private:
    struct Entry {
        int id;
        Listener fn;
    };
    static std::vector<Entry>& listeners();
};

// Collects every line written while it lives; tests assert on it.
class LogCapture {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines; }
    bool Contains(std::string_view text) const;              // exact line
    bool ContainsPart(std::string_view part) const;          // any line holding part
    int Count(LogLevel level) const;
    void Clear() { lines.clear(); }
    std::string Dump() const;

private:
    std::vector<LogLine> lines;
    int id;
    bool wasPrinting;
};

}  // namespace dravik
