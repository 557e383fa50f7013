#include "apps/dravik/state_dump.h"

#include "building/camera_events_sender.h"
#include "building/char_control.h"
#include "building/spawn_hold.h"
#include "characters/character_system.h"
#include "engine/core/file.h"
#include "engine/core/game_object.h"
#include "engine/core/json.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/net/network.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/player_manager.h"
#include "game/registry/dravik.h"
#include "world/chunk.h"
#include "world/engine.h"

#include <memory>

namespace dravik {

namespace {

Json Vec(const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); }

// The character this process drives: the player manager's, else (a level
// run by itself) any one that is ours.
CharacterSystem* LocalCharacter() {
    if (Dravik::playerManager && Dravik::playerManager->playingCharacter) return Dravik::playerManager->playingCharacter.get();
    const bool networked = Network::isServer() || Network::isClient();
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>())
        if (c->IsMine || !networked) return c;
    return nullptr;
}

bool Held(const CharacterSystem& c) {
    const auto* hold = c.gameObject()->GetComponent<SpawnHold>();
    const auto* body = c.gameObject()->GetComponent<Rigidbody>();
    return (hold && hold->Holding()) || (body && body->isKinematic);
}

Json CharacterJson() {
    CharacterSystem* c = LocalCharacter();
    if (!c) return nullptr;
    Json out = {{"position", Vec(c->transform()->position())}, {"held", Held(*c)}};
    if (const auto* control = c->gameObject()->GetComponentInChildren<CharControl>())
        out["hand"] = control->lastIDBlock, out["palette_open"] = control->isInvOpened;
    return out;
}

// The block the crosshair is on and the cell a placed block would fill.
Json LookJson() {
    const Camera* camera = Camera::main();
    if (!camera) return nullptr;
    const auto* sender = Scene::FindObjectOfType<CameraEventsSender>();
    const float range = sender ? sender->Range : 5.f;
    const auto hit = Engine::VoxelRaycast(camera->ScreenPointToRay(Input::mousePosition()), range, false);
    if (!hit || !hit->chunk) return nullptr;
    Json out = {{"cell", Vec(hit->chunk->VoxelIndexToPosition(hit->index))}, {"block", hit->GetVoxel()}};
    if (hit->adjacentIndex)
        out["next"] = Vec(hit->chunk->VoxelIndexToPosition(*hit->adjacentIndex)), out["next_block"] = hit->GetAdjacentVoxel();
    return out;
}

Json VoxelsJson(const std::vector<glm::vec3>& watched) {
    Json out = Json::array();
    for (const glm::vec3& at : watched) {
        const auto info = Engine::PositionToVoxelInfo(at);
        out.push_back({{"at", Vec(at)}, {"block", info ? Json(info->GetVoxel()) : Json(nullptr)}});
    }
    return out;
}

}  // namespace

void StateDump::Install(const std::string& path, std::vector<glm::vec3> watched) {
    // Few marks in a run: the whole file is written again at each, so a
    // reader never sees half a line.
    auto text = std::make_shared<std::string>();
    ScriptedInput::SetMarkHandler([path, text, watched = std::move(watched)](const std::string& name) {
        const Json line = {{"mark", name},           {"frame", Time::frameCount()},
                           {"seconds", Time::realtimeSinceStartup()}, {"level", Level::loadedLevelName()},
                           {"character", CharacterJson()}, {"look", LookJson()}, {"voxels", VoxelsJson(watched)}};
        *text += line.dump() + "\n";
        std::string error;
        if (!File::WriteAtomic(path, *text, &error)) Log::Error("Game: cannot write {}: {}", path, error);
    });
}

void StateDump::AddConditions() {
    ScriptedInput::AddCondition("character_ready", [] {
        const CharacterSystem* c = LocalCharacter();
        return c && !Held(*c);
    });
}

}  // namespace dravik
