// A separate process for the preference tests: what one process writes, the
// next must read, and a write cut off mid-record must leave nothing.
//   prefs_tool DATA set-int KEY N | set-string KEY TEXT | get-int KEY | get-string KEY
//   prefs_tool DATA die-mid-record    (two of three keys written, then the process dies)
//   prefs_tool DATA hold-write MS     (holds the store's write lock MS ms, saying "held" once it has it)
#include "engine/core/application.h"
#include "engine/storage/player_prefs.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace dravik;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: prefs_tool DATA COMMAND [ARGS]\n");
        return 2;
    }
    Application::SetDataPath(argv[1]);
    const std::string cmd = argv[2];
    if (cmd == "set-int" && argc == 5) {
        PlayerPrefs::SetInt(argv[3], std::atoi(argv[4]));
        // Gone without any tidy shutdown: the value must already be on disk.
        _exit(0);
    }
    if (cmd == "set-string" && argc == 5) {
        PlayerPrefs::SetString(argv[3], argv[4]);
        _exit(0);
    }
    if (cmd == "get-int" && argc == 4) {
        std::printf("%d\n", PlayerPrefs::GetInt(argv[3], -1));
        return 0;
    }
    if (cmd == "get-string" && argc == 4) {
        std::printf("%s\n", PlayerPrefs::GetString(argv[3], "<none>").c_str());
        return 0;
    }
    if (cmd == "die-mid-record") {
        PlayerPrefs::Transaction record;
        PlayerPrefs::SetString("hero_name", "Ada");
        PlayerPrefs::SetInt("hero_level", 7);
        _exit(1);  // before "hero_health": the record must not land half-written
    }
    if (cmd == "hold-write" && argc == 4) {
        PlayerPrefs::Transaction held;
        PlayerPrefs::SetInt("holder", 1);
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
        return 0;
    }
    std::fprintf(stderr, "prefs_tool: bad command\n");
    return 2;
}
