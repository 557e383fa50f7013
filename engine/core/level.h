// engine/core/level.h
//
// Loads scenes by name or build index. The build list is
// content/scenes/build.json ({"scenes": ["menu", "sandbox", ...]}); a name
// that is not in it is refused, so a level name from the network can never
// open any other file. A load asked during a frame happens at its end:
// everything not marked to survive goes, the new scene is built, and
// OnLevelWasLoaded reaches every component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class Level {
public:
    static bool Load(std::string_view name);  // false (and a log line) if not in the build list
    static bool Load(int buildIndex);
    // At once, outside the frame (start-up, tests). False if the file is bad:
    // the error names the file and field, and the running scene is untouched.
    static bool LoadNow(std::string_view name);

    static const std::string& loadedLevelName() { return currentName; }
    static int loadedLevel() { return currentIndex; }
    static bool isLoadingLevel() { return !pendingName.empty() || loading; }

    static std::vector<std::string> BuildList();
    static int IndexOf(std::string_view name);  // -1 when not listed
    static std::string NameOf(int buildIndex);  // "" when out of range

    static void ProcessPending();  // frame internals: end of frame
    static void Reset();           // forget the current level (tests)

private:
    static inline std::string currentName;
    static inline int currentIndex = -1;
    static inline std::string pendingName;
    static inline bool loading = false;
};

}  // namespace dravik
