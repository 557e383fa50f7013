/*
 * Passes each log line to stderr and to the registered listeners. The level and print switches
 * gate only stderr. LogCapture builds on this: it registers a listener that stores lines while it
 * lives, and its queries search that store.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace dravik {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

std::vector<Log::Entry>& Log::listeners() {
    // Built on first use, so logging works even from another file's static initialisers.
    static std::vector<Entry> list;
    return list;
}

void Log::Write(LogLevel level, std::string_view text) {
    if (printToStderr && level >= minimumLevel) {
        // The precision bounds the print, because a string_view need not end in a null.
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    }
    // A listener may add or remove listeners; walk a copy of the ids.
    auto& list = listeners();
    for (size_t i = 0; i < list.size(); ++i) {
        // The callable is copied so that it outlives its entry if the listener removes itself or
        // the vector reallocates during the call.
        Listener fn = list[i].fn;
        fn(level, text);
    }
}

int Log::AddListener(Listener listener) {
    // Ids start at 1 and are not reused after a removal.
    static int nextId = 1;
    listeners().push_back({nextId, std::move(listener)});
    return nextId++;
}

void Log::RemoveListener(int id) {
    auto& list = listeners();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

LogCapture::LogCapture(bool quiet) : wasPrinting(Log::printToStderr) {
    if (quiet) Log::printToStderr = false;
    // The listener holds `this`, so the destructor must remove it before the object goes.
    id = Log::AddListener([this](LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); });
}

LogCapture::~LogCapture() {
    Log::RemoveListener(id);
    // Puts back the saved setting rather than true, so nested captures unwind correctly.
    Log::printToStderr = wasPrinting;
}

bool LogCapture::Contains(std::string_view text) const {
    for (const auto& l : lines)
        if (l.text == text) return true;
    return false;
}

bool LogCapture::ContainsPart(std::string_view part) const {
    for (const auto& l : lines)
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(LogLevel level) const {
    int n = 0;
    for (const auto& l : lines) n += l.level == level;
    return n;
}

std::string LogCapture::Dump() const {
    std::string out;
    for (const auto& l : lines) out += Format("[{}] {}\n", LogLevelName(l.level), l.text);
    return out;
}

}  // namespace dravik
