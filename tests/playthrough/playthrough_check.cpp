// playthrough_check: reads the lines a scripted game run wrote at its marks
// (--dump-state) and checks one run of the playthrough test.
//   playthrough_check first STATE
//       the walk, a block placed and a second one on it, the second broken,
//       the menu back; prints "X,Y,Z X,Y,Z BLOCK": the cell that keeps a
//       block, the cell emptied again and the block kept
//   playthrough_check resumed STATE BLOCK
//       the walk, and the two watched cells hold BLOCK and air
//   playthrough_check walked STATE
//       the walk alone
// A walk: the character is free at "spawned" and at least 3 m further
// (along the ground) at "walked".
#include "engine/core/json.h"

#include <cmath>
#include <exception>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

using dravik::Json;

constexpr double kWalk = 3.0;  // metres

struct Failure {
    std::string why;
};

std::map<std::string, Json> ReadMarks(const char* path) {
    std::ifstream in(path);
    if (!in) throw Failure{std::string("cannot read ") + path};
    std::map<std::string, Json> marks;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) {
            Json j = Json::parse(line, nullptr, false);
            if (j.is_discarded() || !j.contains("mark")) throw Failure{"not a state line: " + line};
            const std::string name = j["mark"].get<std::string>();
            marks[name] = std::move(j);
        }
    return marks;
}

const Json& Mark(const std::map<std::string, Json>& marks, const std::string& name) {
    const auto it = marks.find(name);
    if (it == marks.end()) throw Failure{"the run never reached the mark \"" + name + "\""};
    return it->second;
}

void Expect(bool ok, const std::string& what, const Json& seen) {
    if (!ok) throw Failure{what + " (saw " + seen.dump() + ")"};
}

const Json& Character(const std::map<std::string, Json>& marks, const std::string& name) {
    const Json& m = Mark(marks, name);
    Expect(m["character"].is_object(), "a character at \"" + name + "\"", m);
    return m["character"];
}

const Json& Look(const std::map<std::string, Json>& marks, const std::string& name) {
    const Json& m = Mark(marks, name);
    Expect(m["look"].is_object() && m["look"].contains("next"), "a block under the crosshair at \"" + name + "\"", m);
    return m["look"];
}

void CheckWalk(const std::map<std::string, Json>& marks) {
    const Json& from = Character(marks, "spawned");
    Expect(!from["held"].get<bool>(), "the character is free when it has spawned", from);
    const Json& to = Character(marks, "walked");
    const double dx = to["position"][0].get<double>() - from["position"][0].get<double>();
    const double dz = to["position"][2].get<double>() - from["position"][2].get<double>();
    const double walked = std::hypot(dx, dz);
    Expect(walked >= kWalk, "the character walks at least 3 m, not " + std::to_string(walked), to);
    std::fprintf(stderr, "playthrough_check: walked %.1f m\n", walked);
}

std::string Cell(const Json& at) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g", at[0].get<double>(), at[1].get<double>(), at[2].get<double>());
    return text;
}

void CheckFirst(const std::map<std::string, Json>& marks) {
    CheckWalk(marks);
    const Json& hand = Character(marks, "aim")["hand"];
    Expect(hand.get<int>() != 0, "a block in the hand taken from the palette", hand);
    const Json& aim = Look(marks, "aim");
    Expect(aim["next_block"] == 0, "aimed at a block with air in front", aim);
    const Json& placed = Look(marks, "placed");
    Expect(placed["cell"] == aim["next"] && placed["block"] == hand, "the world holds the block placed", placed);
    const Json& second = Look(marks, "placed2");
    Expect(second["cell"] == placed["next"] && second["block"] == hand, "a second block on the first", second);
    const Json& broken = Look(marks, "broken");
    Expect(broken["cell"] == placed["cell"] && broken["next"] == second["cell"] && broken["next_block"] == 0,
           "the second block broken, the first kept", broken);
    const Json& menu = Mark(marks, "characters");
    Expect(menu["level"] == "mainmenu" && menu["network"] == "none",
           "back in the menu, where Single Player opened the character screen", menu);
    std::printf("%s %s %d\n", Cell(placed["cell"]).c_str(), Cell(second["cell"]).c_str(), broken["block"].get<int>());
}

void CheckResumed(const std::map<std::string, Json>& marks, int block) {
    CheckWalk(marks);
    const Json& voxels = Mark(marks, "spawned")["voxels"];
    Expect(voxels.size() == 2 && voxels[0]["block"] == block && voxels[1]["block"] == 0,
           "the edit of the first run is there: the block kept, the broken one gone", voxels);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string stage = argc > 2 ? argv[1] : "";
    try {
        if (stage == "first" && argc == 3) CheckFirst(ReadMarks(argv[2]));
        else if (stage == "resumed" && argc == 4) CheckResumed(ReadMarks(argv[2]), std::atoi(argv[3]));
        else if (stage == "walked" && argc == 3) CheckWalk(ReadMarks(argv[2]));
        else return std::fprintf(stderr, "usage: playthrough_check first|resumed|walked STATE [BLOCK]\n"), 2;
    } catch (const Failure& f) {
        std::fprintf(stderr, "playthrough_check %s %s: %s\n", stage.c_str(), argv[2], f.why.c_str());
        return 1;
    } catch (const std::exception& e) {  // a line without a field the checks read
        std::fprintf(stderr, "playthrough_check %s %s: %s\n", stage.c_str(), argv[2], e.what());
        return 1;
    }
    return 0;
}
