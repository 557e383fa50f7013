// dravik-world: looks into world folders and makes worlds, without a window.
//   info WORLD                               seed, region files, chunk count
//   check WORLD                              one line per problem; exit 1 on a bad chunk, region or seed
//   gen --seed S --chunks N [--save WORLD]   generate around the origin, timing it
// Options: --side N (default 16), --blocks TABLE (a JSON object of block ids).
// Bad arguments print this and exit 2.
#include "apps/dravik-world/world_tool.h"
#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Hands back the exit code, so a failed check can print its reason and leave in one return
// statement.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "dravik-world: %s\n"
                 "usage: dravik-world info WORLD [--side N] [--blocks TABLE]\n"
                 "       dravik-world check WORLD [--side N] [--blocks TABLE]\n"
                 "       dravik-world gen --seed S --chunks N [--save WORLD] [--side N]\n",
                 why);
    return 2;
}

// Accepts the text only when strtol consumed all of it, so "12x" and "" fail, and leaves out
// untouched on failure. A number too large for long comes back as that type's limit, which the
// bounds used here refuse where long has 64 bits.
bool ParseLong(const std::string& text, long lo, long hi, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dravik;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no command");
    // The command has to come first; an option placed before it is refused as an unknown command.
    const std::string command = args[0];
    if (command != "info" && command != "check" && command != "gen") return Usage(("unknown command " + command).c_str());
    std::string world, saveWorld, blocks;
    // The -1 marks --chunks as not given, since 0 is a count the parser accepts.
    long seed = 0, chunks = -1, side = 16;
    bool haveSeed = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--side" || a == "--seed" || a == "--chunks" || a == "--save" || a == "--blocks") {
            if (!hasValue) return Usage((a + " needs a value").c_str());
            // Stepping i past the value keeps a negative one, as in --seed -5, from being read as
            // an option in the next round.
            const std::string v = args[++i];
            if (a == "--side" && !ParseLong(v, 1, 40, side)) return Usage("--side takes 1 to 40");
            // haveSeed takes the result of the whole && expression, so it is true only for a
            // non-zero number in the int32 range.
            if (a == "--seed" && !(haveSeed = ParseLong(v, INT32_MIN, INT32_MAX, seed) && seed != 0))
                return Usage("--seed takes a non-zero whole number");
            if (a == "--chunks" && !ParseLong(v, 0, 100000000, chunks)) return Usage("--chunks takes a count");
            if (a == "--save") saveWorld = v;
            if (a == "--blocks") blocks = v;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(("unknown option " + a).c_str());
        } else if (world.empty() && command != "gen") {
            // The first bare argument is the world folder; a second one, or any at all for gen,
            // ends in the error below.
            world = a;
        } else {
            return Usage(("unexpected argument " + a).c_str());
        }
    }
    ToolOptions options;
    options.side = static_cast<int>(side);
    if (command == "gen") {
        if (!haveSeed || chunks < 0) return Usage("gen needs --seed and --chunks");
        if (!blocks.empty()) return Usage("gen takes no --blocks");
        return RunGen(static_cast<int>(seed), chunks, saveWorld, options);
    }
    if (world.empty()) return Usage((command + " needs a WORLD folder").c_str());
    // gen has already returned, so its own options are refused here instead of being silently
    // ignored.
    if (haveSeed || chunks >= 0 || !saveWorld.empty()) return Usage((command + " takes no gen options").c_str());
    // A table given with --blocks replaces the ids of the starter blocks; it does not add to them.
    if (blocks.empty()) {
        options.knownIds = StarterBlockIds();
    } else if (std::string error; !ReadBlockTable(blocks, options.knownIds, error)) {
        return Usage(error.c_str());
    }
    return command == "info" ? RunInfo(world, options) : RunCheck(world, options);
}
