// dravik-content CONTENT_DIR: writes the generated content of the game -
// box models, animation clips and controllers, sounds, GUI and sky pictures - into the content
// folder. Everything is made by this code; no third-party art or sound.
#include "content/generator/box_models.h"
#include "content/generator/sounds.h"
#include "content/generator/textures.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/file.h"

#include <cstdio>
#include <string>

using dravik::File;
using dravik::Json;

namespace {

// Packs one animated property as JSON: the path of the bone, the property with its axis, and the
// keys in the order given. Nothing here sorts or checks the keys; every curve below lists them by
// rising time and ends exactly at its clip's length.
Json Curve(const char* path, const char* property, std::initializer_list<std::pair<float, float>> keys) {
    // Starting from an explicit array keeps an empty key list as [] in the file; a default Json
    // would be null.
    Json k = Json::array();
    // A key becomes a two-number array: {0.4f, -30} is stored as time 0.4 followed by value -30.
    for (const auto& [t, v] : keys) k.push_back({t, v});
    return {{"path", path}, {"property", property}, {"keys", k}};
}

// Builds the clips by file name. Controllers() refers to them by the same names, so a rename has
// to be made in both. In the looping clips every curve ends on the value it starts with, which
// keeps the wrap from jumping: the walking left leg goes 30, -30, 30. The other leg has the signs
// swapped, and in animal_walk the diagonal pairs, FL with BR and FR with BL, move together.
std::vector<std::pair<std::string, Json>> Clips() {
    // The paths spell out the nesting of the bones. The arms hang under Hips/Spine and the legs
    // straight under Hips, so the idle sway of the spine carries the arms along but not the legs.
    const char* leftLeg = "Hips/LeftLeg";
    const char* rightLeg = "Hips/RightLeg";
    const char* rightArm = "Hips/Spine/RightArm";
    const char* leftArm = "Hips/Spine/LeftArm";
    // Event times are tied to the curves, so retiming a curve means moving its events too. In
    // attack, DoAttack at 0.3 falls on the key where the arms reach -100, and DoDamage follows at
    // 0.45; in swing, OnSwing falls on the -70 key at 0.2. The shoot curve starts and ends at 0.45
    // rather than 0, because it drives a position and not an angle.
    return {
        {"idle", {{"length", 2.0}, {"wrapMode", "Loop"}, {"curves", {Curve("Hips/Spine", "localEulerAngles.x", {{0, 0}, {1, 2}, {2, 0}})}}}},
        {"walk", {{"length", 0.8}, {"wrapMode", "Loop"},
                  {"curves", {Curve(leftLeg, "localEulerAngles.x", {{0, 30}, {0.4f, -30}, {0.8f, 30}}),
                              Curve(rightLeg, "localEulerAngles.x", {{0, -30}, {0.4f, 30}, {0.8f, -30}}),
                              Curve(leftArm, "localEulerAngles.x", {{0, -20}, {0.4f, 20}, {0.8f, -20}}),
                              Curve(rightArm, "localEulerAngles.x", {{0, 20}, {0.4f, -20}, {0.8f, 20}})}}}},
        {"run", {{"length", 0.5}, {"wrapMode", "Loop"},
                 {"curves", {Curve(leftLeg, "localEulerAngles.x", {{0, 45}, {0.25f, -45}, {0.5f, 45}}),
                             Curve(rightLeg, "localEulerAngles.x", {{0, -45}, {0.25f, 45}, {0.5f, -45}})}}}},
        {"attack", {{"length", 0.9},
                    {"curves", {Curve(leftArm, "localEulerAngles.x", {{0, 0}, {0.3f, -100}, {0.6f, -70}, {0.9f, 0}}),
                                Curve(rightArm, "localEulerAngles.x", {{0, 0}, {0.3f, -100}, {0.6f, -70}, {0.9f, 0}})}},
                    {"events", {{{"time", 0.3}, {"function", "DoAttack"}}, {{"time", 0.45}, {"function", "DoDamage"}}}}}},
        {"animal_walk", {{"length", 0.6}, {"wrapMode", "Loop"},
                         {"curves", {Curve("Spine/LegFL", "localEulerAngles.x", {{0, 25}, {0.3f, -25}, {0.6f, 25}}),
                                     Curve("Spine/LegBR", "localEulerAngles.x", {{0, 25}, {0.3f, -25}, {0.6f, 25}}),
                                     Curve("Spine/LegFR", "localEulerAngles.x", {{0, -25}, {0.3f, 25}, {0.6f, -25}}),
                                     Curve("Spine/LegBL", "localEulerAngles.x", {{0, -25}, {0.3f, 25}, {0.6f, -25}})}}}},
        {"bite", {{"length", 0.6}, {"curves", {Curve("Spine/Head", "localEulerAngles.x", {{0, 0}, {0.25f, 25}, {0.6f, 0}})}},
                  {"events", {{{"time", 0.25}, {"function", "DoAttack"}}, {{"time", 0.6}, {"function", "AfterAttack"}}}}}},
        {"swing", {{"length", 0.5}, {"curves", {Curve("RightHand", "localEulerAngles.x", {{0, 0}, {0.2f, -70}, {0.5f, 0}})}},
                   {"events", {{{"time", 0.2}, {"function", "OnSwing"}}, {{"time", 0.25}, {"function", "OnAction"}}}}}},
        {"shoot", {{"length", 0.2}, {"curves", {Curve("RightHand", "localPosition.z", {{0, 0.45f}, {0.05f, 0.35f}, {0.2f, 0.45f}})}}}},
        {"reload", {{"length", 1.2}, {"curves", {Curve("RightHand", "localEulerAngles.z", {{0, 0}, {0.4f, 40}, {0.9f, 40}, {1.2f, 0}})}},
                    {"events", {{{"time", 1.15}, {"function", "ReloadComplete"}}}}}},
        {"panel_open", {{"length", 0.25}, {"curves", {Curve("", "localScale.y", {{0, 0}, {0.25f, 1}}), Curve("", "localScale.x", {{0, 0.9f}, {0.25f, 1}})}}}},
        {"panel_close", {{"length", 0.25}, {"curves", {Curve("", "localScale.y", {{0, 1}, {0.25f, 0}})}}}},
    };
}

// One test of a transition. The threshold matters to the comparing modes (Greater, Less, Equals,
// NotEqual); the If and IfNot conditions below test a bool or a trigger and leave it at 0.
// Thresholds for int parameters pass through the same float.
Json Condition(const char* p, const char* mode, float threshold = 0) { return {{"parameter", p}, {"mode", mode}, {"threshold", threshold}}; }

// Builds the state machines by file name. They are linked by plain strings that nothing here
// checks: the parameter of a condition, the states in from, to and defaultState, and the clip,
// which is a name from Clips(). A misspelt one still gives a well-formed file. States without a
// motion, such as Ready or Closed, carry no clip.
std::vector<std::pair<std::string, Json>> Controllers() {
    // Attack, Bite, Swing, Shoot and Reload return by exit time instead of a condition, so no
    // parameter has to be set to end them. In fps_item the two shoot entries test shoot_type for
    // equal and not equal to 3, so a trigger matches exactly one: 3 gives Swing, 0 gives Shoot.
    // The panel leaves Closed once and from then on alternates between Opening and Closing.
    return {
        {"zombie", {{"parameters", {{{"name", "Speed"}, {"type", "float"}}, {{"name", "Attack"}, {"type", "trigger"}},
                                    {{"name", "Dead"}, {"type", "bool"}}}},
                    {"layers", {{{"name", "Base"}, {"defaultState", "Idle"},
                                 {"states", {{{"name", "Idle"}, {"clip", "idle"}}, {{"name", "Walk"}, {"clip", "walk"}},
                                             {{"name", "Attack"}, {"clip", "attack"}}, {{"name", "Dead"}}}},
                                 {"transitions", {{{"from", "Idle"}, {"to", "Walk"}, {"duration", 0.2}, {"conditions", {Condition("Speed", "Greater", 0.1f)}}},
                                                  {{"from", "Walk"}, {"to", "Idle"}, {"duration", 0.2}, {"conditions", {Condition("Speed", "Less", 0.1f)}}},
                                                  {{"from", "Attack"}, {"to", "Idle"}, {"duration", 0.15}, {"hasExitTime", true}, {"exitTime", 1.0}}}},
                                 {"anyState", {{{"to", "Attack"}, {"duration", 0.1}, {"conditions", {Condition("Attack", "If")}}},
                                               {{"to", "Dead"}, {"duration", 0.0}, {"conditions", {Condition("Dead", "If")}}}}}}}}}},
        // People in third person: the legs walk on "LowerState" 1 while the arms attack on "Shoot" in a layer of their own.
        {"human", {{"parameters", {{{"name", "LowerState"}, {"type", "int"}}, {{"name", "UpperState"}, {"type", "int"}},
                                   {{"name", "Shoot"}, {"type", "trigger"}}, {{"name", "Shoot_Type"}, {"type", "int"}}}},
                   {"layers", {{{"name", "Lower"}, {"defaultState", "Idle"},
                                {"states", {{{"name", "Idle"}, {"clip", "idle"}}, {{"name", "Walk"}, {"clip", "walk"}}}},
                                {"transitions", {{{"from", "Idle"}, {"to", "Walk"}, {"duration", 0.15}, {"conditions", {Condition("LowerState", "Equals", 1)}}},
                                                 {{"from", "Walk"}, {"to", "Idle"}, {"duration", 0.15}, {"conditions", {Condition("LowerState", "NotEqual", 1)}}}}}},
                               {{"name", "Upper"}, {"defaultState", "Ready"},
                                {"states", {{{"name", "Ready"}}, {{"name", "Attack"}, {"clip", "attack"}}}},
                                {"transitions", {{{"from", "Attack"}, {"to", "Ready"}, {"duration", 0.1}, {"hasExitTime", true}}}},
                                {"anyState", {{{"to", "Attack"}, {"duration", 0.05}, {"conditions", {Condition("Shoot", "If")}}}}}}}}}},
        // Animals: "StateAnimation" 1 walks, "Attacking" bites.
        {"animal", {{"parameters", {{{"name", "StateAnimation"}, {"type", "int"}}, {{"name", "Attacking"}, {"type", "trigger"}}}},
                    {"layers", {{{"name", "Base"}, {"defaultState", "Idle"},
                                 {"states", {{{"name", "Idle"}}, {{"name", "Walk"}, {"clip", "animal_walk"}}, {{"name", "Bite"}, {"clip", "bite"}}}},
                                 {"transitions", {{{"from", "Idle"}, {"to", "Walk"}, {"duration", 0.15}, {"conditions", {Condition("StateAnimation", "Equals", 1)}}},
                                                  {{"from", "Walk"}, {"to", "Idle"}, {"duration", 0.15}, {"conditions", {Condition("StateAnimation", "NotEqual", 1)}}},
                                                  {{"from", "Bite"}, {"to", "Idle"}, {"duration", 0.1}, {"hasExitTime", true}}}},
                                 {"anyState", {{{"to", "Bite"}, {"duration", 0.05}, {"conditions", {Condition("Attacking", "If")}}}}}}}}}},
        // Held first-person items: "shoot_type" picks the motion (3 is the block swing), "shoot" plays it.
        {"fps_item", {{"parameters", {{{"name", "shoot_type"}, {"type", "int"}}, {{"name", "shoot"}, {"type", "trigger"}},
                                      {{"name", "reloading"}, {"type", "trigger"}}}},
                      {"layers", {{{"name", "Base"}, {"defaultState", "Idle"},
                                   {"states", {{{"name", "Idle"}}, {{"name", "Swing"}, {"clip", "swing"}}, {{"name", "Shoot"}, {"clip", "shoot"}},
                                               {{"name", "Reload"}, {"clip", "reload"}}}},
                                   {"transitions", {{{"from", "Swing"}, {"to", "Idle"}, {"duration", 0}, {"hasExitTime", true}},
                                                    {{"from", "Shoot"}, {"to", "Idle"}, {"duration", 0}, {"hasExitTime", true}},
                                                    {{"from", "Reload"}, {"to", "Idle"}, {"duration", 0}, {"hasExitTime", true}}}},
                                   {"anyState", {{{"to", "Swing"}, {"duration", 0},
                                                  {"conditions", {Condition("shoot", "If"), Condition("shoot_type", "Equals", 3)}}},
                                                 {{"to", "Shoot"}, {"duration", 0},
                                                  {"conditions", {Condition("shoot", "If"), Condition("shoot_type", "NotEqual", 3)}}},
                                                 {{"to", "Reload"}, {"duration", 0}, {"conditions", {Condition("reloading", "If")}}}}}}}}}},
        // The building player's hands: a "shoot" with "shoot_type" 3 swings; a trigger set
        // mid-swing waits for the swing to end, so every swing reaches its "OnSwing".
        {"fps_hands", {{"parameters", {{{"name", "shoot_type"}, {"type", "int"}}, {{"name", "shoot"}, {"type", "trigger"}}}},
                       {"layers", {{{"name", "Base"}, {"defaultState", "Idle"},
                                    {"states", {{{"name", "Idle"}}, {{"name", "Swing"}, {"clip", "swing"}}}},
                                    {"transitions", {{{"from", "Swing"}, {"to", "Idle"}, {"duration", 0}, {"hasExitTime", true}}}},
                                    {"anyState", {{{"to", "Swing"}, {"duration", 0},
                                                   {"conditions", {Condition("shoot", "If"), Condition("shoot_type", "Equals", 3)}}}}}}}}}},
        {"panel", {{"parameters", {{{"name", "Open"}, {"type", "bool"}}}},
                   {"layers", {{{"name", "Base"}, {"defaultState", "Closed"},
                                {"states", {{{"name", "Closed"}}, {{"name", "Opening"}, {"clip", "panel_open"}}, {{"name", "Closing"}, {"clip", "panel_close"}}}},
                                {"transitions", {{{"from", "Closed"}, {"to", "Opening"}, {"duration", 0}, {"conditions", {Condition("Open", "If")}}},
                                                 {{"from", "Opening"}, {"to", "Closing"}, {"duration", 0}, {"conditions", {Condition("Open", "IfNot")}}},
                                                 {{"from", "Closing"}, {"to", "Opening"}, {"duration", 0}, {"conditions", {Condition("Open", "If")}}}}}}}}}},
    };
}

// Makes the folder of the file first, so the program also works on an empty content folder. A
// failure is printed with its path and returned as false, which lets main go on with the other
// files.
bool Write(const std::string& path, const std::string& bytes) {
    std::string error;
    // The path must contain a slash, which main ensures by joining root and name with one. Without
    // it find_last_of gives npos, substr keeps the whole path, and a folder would be made under
    // the file's own name.
    const size_t slash = path.find_last_of('/');
    // The || stops at the first failure, so error describes that step, and no write is tried when
    // the folder could not be made.
    if (!File::CreateDirectories(path.substr(0, slash), &error) || !File::WriteAtomic(path, bytes, &error)) {
        std::fprintf(stderr, "dravik-content: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Runs the generators one after another. Files are written but not removed, so a renamed or
// dropped entry leaves its old file behind. The exit code is 0 when every file was written, 1 when
// at least one failed and 2 for a wrong call.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravik-content CONTENT_DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    // Write stands to the left of && so that it still runs after an earlier failure, while ok
    // keeps that failure. Model names already hold their folder: root "content" and
    // "models/zombie" give content/models/zombie.json. Clip and controller names are bare, so
    // their loops add the folder.
    for (const auto& [name, doc] : dravik::content::AllModels()) ok = Write(root + "/" + name + ".json", doc.dump(1) + "\n") && ok;
    for (const auto& [name, doc] : Clips()) ok = Write(root + "/clips/" + name + ".json", doc.dump(1) + "\n") && ok;
    for (const auto& [name, doc] : Controllers()) ok = Write(root + "/controllers/" + name + ".json", doc.dump(1) + "\n") && ok;
    // The file is named after the clip itself, so two clips of the same name would end up in one
    // file, the later replacing the earlier.
    for (const auto& clip : dravik::content::AllSounds()) ok = Write(root + "/sounds/" + clip->name + ".wav", dravik::AudioClip::EncodeWav(*clip)) && ok;
    // Texture names come with folder and extension, as in skins/panel.png, so nothing is appended.
    for (const auto& [name, png] : dravik::content::AllTextures()) ok = Write(root + "/" + name, png) && ok;
    for (const auto& [name, png] : dravik::content::AllIcons()) ok = Write(root + "/" + name, png) && ok;
    return ok ? 0 : 1;
}
