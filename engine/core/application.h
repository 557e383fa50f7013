// engine/core/application.h
//
// Process-wide facts the game asks for: where its data and content live, the
// frame rate it aims at, and whether it is quitting.
#pragma once

#include <string>

namespace dravik {

class Application {
public:
    // The data folder: --data DIR, else $DRAVIK_DATA, else $XDG_DATA_HOME/dravik,
    // else ~/.local/share/dravik. Created on first use. Worlds live beside it
    // ("<data>/../Worlds/"), the preference file inside it.
    static const std::string& persistentDataPath();
    static void SetDataPath(const std::string& path);

    // Scenes and templates: $DRAVIK_CONTENT, else the tree's content/ folder.
    static const std::string& contentPath();
    static void SetContentPath(const std::string& path);

    // Asks the main loop to stop after this frame; OnApplicationQuit runs once.
    static void Quit();
    static bool isQuitting();
    static void ResetQuit();  // tests that run several "sessions" in one process

    // Frames per second the paced loop aims at; also the fixed frame time of unpaced runs.
    static inline int targetFrameRate = 60;

    static inline bool isHeadless = true;
    static inline bool isEditor = false;

    // Opens a web page in the user's browser. Only http and https addresses are
    // accepted; the browser is started directly, never through a shell.
    static bool OpenURL(const std::string& url);
    static bool IsOpenableUrl(const std::string& url);

    // Hooks render and audio use to free what nothing refers to any more.
    static void ReleaseUnusedAssets();
    static void AddReleaseHook(void (*hook)());
};

}  // namespace dravik
