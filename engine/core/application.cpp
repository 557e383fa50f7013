/*
 * Holds process-wide state in function-local statics: the data and content folders, the quit flag
 * and the release hooks. The folders are worked out from the environment on first request unless a
 * setter came first. Quitting only raises a flag for others to poll, and web addresses pass a
 * check before a browser process is started.
 */
#include "engine/core/application.h"

#include "engine/core/file.h"
#include "engine/core/log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace dravik {

namespace {

std::string& DataPathStorage() {
    static std::string path;
    return path;
}

std::string& ContentPathStorage() {
    static std::string path;
    return path;
}

bool& QuitFlag() {
    static bool quitting = false;
    return quitting;
}

std::vector<void (*)()>& ReleaseHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

std::string DefaultDataPath() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* env = std::getenv("DRAVIK_DATA"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return File::Join(xdg, "dravik");
    if (const char* home = std::getenv("HOME"); home && *home) return File::Join(home, ".local/share/dravik");
    return "dravik-data";
}

}  // namespace

// Returns a reference to the stored string, so a later SetDataPath changes what earlier callers
// hold; copy it to keep the old value.
const std::string& Application::persistentDataPath() {
    std::string& path = DataPathStorage();
    // Empty stands for not yet chosen, so SetDataPath with an empty string brings back the default
    // on the next request.
    if (path.empty()) {
        path = DefaultDataPath();
        std::string error;
        // A failure is only logged: the path is kept and returned, and creation is not tried again
        // here.
        if (!File::CreateDirectories(path, &error)) Log::Error("Application: cannot create data folder {}: {}", path, error);
    }
    return path;
}

void Application::SetDataPath(const std::string& path) {
    DataPathStorage() = path;
    std::string error;
    if (!path.empty() && !File::CreateDirectories(path, &error))
        Log::Error("Application: cannot create data folder {}: {}", path, error);
}

const std::string& Application::contentPath() {
    std::string& path = ContentPathStorage();
    if (path.empty()) {
        if (const char* env = std::getenv("DRAVIK_CONTENT"); env && *env)
            path = env;
        else
            path = DRAVIK_DEFAULT_CONTENT_DIR;
    }
    return path;
}

void Application::SetContentPath(const std::string& path) { ContentPathStorage() = path; }

void Application::Quit() { QuitFlag() = true; }
bool Application::isQuitting() { return QuitFlag(); }
void Application::ResetQuit() { QuitFlag() = false; }

bool Application::IsOpenableUrl(const std::string& url) {
    const bool http = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!http) return false;
    // Unsigned, so bytes from 0x80 up pass; as negative chars they would count as below 0x21.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false;  // no spaces or control bytes in an address
    return true;
}

bool Application::OpenURL(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("Application: refused to open '{}': only http and https addresses open", url);
        return false;
    }
    // Being set is enough, even to an empty value; the call then reports success without starting
    // anything.
    if (std::getenv("DRAVIK_NO_BROWSER")) {
        Log::Info("Application: would open {}", url);
        return true;
    }
    // argv, not a command line: the address can never become shell syntax.
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The result is an error number, zero on success. Success means the process was started, not
    // that a page opened.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
        Log::Warning("Application: cannot start a browser for {}", url);
        return false;
    }
    return true;
}

void Application::ReleaseUnusedAssets() {
    // Runs the hooks in the order they were added. A hook must not add another, since growing the
    // vector would invalidate this loop.
    for (auto hook : ReleaseHooks()) hook();
}

void Application::AddReleaseHook(void (*hook)()) { ReleaseHooks().push_back(hook); }

}  // namespace dravik
