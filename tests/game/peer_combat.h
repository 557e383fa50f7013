// tests/game/peer_combat.h
//
// The test peer's fighting hands and eyes: strokes, throws, food and
// fields set on the characters it holds, and what it sees of them (health,
// needs, bodies, blasts), for the multi-process combat tests.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace dravik {

class CharacterSystem;
class GameObject;

namespace peer {

// The copy here of that player's character; null when there is none.
CharacterSystem* CharacterOf(const std::string& id);
// "me", "player:ID", "view:N", "template:NAME", or the name of a live object.
GameObject* Target(const std::string& who);

// Runs a combat command ("hit", "hurt", "stride", "throw", "eat", "drink",
// "flash", "setfield", "timescale"); false when `w` names none. Its answer,
// "ok" or what went wrong, goes in `answer`.
bool RunCombatCommand(const std::vector<std::string>& w, std::string& answer);
// characters, damageables, bodies, explosions, grenades, bones TARGET.
bool CombatDump(const std::vector<std::string>& w, nlohmann::json& out);
// Once a frame: the scripted stride, and what appeared since the last frame.
void StepCombat();
// Hangs a listener on the character templates that prints the by-name
// messages a death sends ("heard DropItem on 'NAME' id=ID").
void InstallMessageProbes();

}  // namespace peer
}  // namespace dravik
