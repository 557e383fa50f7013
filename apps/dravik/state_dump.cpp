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
#include "registry/dravik.h"
#include "world/chunk.h"
#include "world/engine.h"
#include "world/voxel_info.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <memory>

namespace dravik {

namespace {

constexpr float kStillSpeed = 0.05f;  // metres per second, up or down
constexpr int kSteadyFrames = 10;
constexpr float kPlaceDistance = 3.2f;  // metres from the character to the block aimed at

Json Vec(const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); }

// The character this process drives: the player manager's, else (a level
// run by itself) any one that is ours.
CharacterSystem* LocalCharacter() {
    if (Dravik::playerManager && Dravik::playerManager->playingCharacter) return Dravik::playerManager->playingCharacter.get();
    const bool networked = Network::isNetworked();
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

// The block under the crosshair, as the block tools find it.
std::optional<VoxelInfo> Look() {
    const Camera* camera = Camera::main();
    if (!camera) return std::nullopt;
    const auto* sender = Scene::FindObjectOfType<CameraEventsSender>();
    const float range = sender ? sender->Range : 5.f;
    // Through the body of the player whose eyes these are.
    auto hit = Engine::VoxelRaycast(camera->ScreenPointToRay(Input::mousePosition()), range, false,
                                    camera->transform()->root());
    if (!hit || !hit->chunk) return std::nullopt;
    return hit;
}

// The block the crosshair is on and the cell a placed block would fill.
Json LookJson() {
    const auto hit = Look();
    if (!hit) return nullptr;
    Json out = {{"cell", Vec(hit->chunk->VoxelIndexToPosition(hit->index))}, {"block", hit->GetVoxel()}};
    if (hit->adjacentIndex)
        out["next"] = Vec(hit->chunk->VoxelIndexToPosition(*hit->adjacentIndex)), out["next_block"] = hit->GetAdjacentVoxel();
    return out;
}

// The crosshair's block as the last mark saw it.
Json& LookAtMark() {
    static Json look;
    return look;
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

namespace {
void Write(const std::string& path, const std::string& text) {
    std::string error;
    if (!File::WriteAtomic(path, text, &error)) Log::Error("Game: cannot write {}: {}", path, error);
}
}  // namespace

void StateDump::Install(const std::string& path, std::vector<glm::vec3> watched) {
    // A run that stops before its first mark leaves no lines of an older one.
    Write(path, "");
    // Few marks in a run: the whole file is written again at each, so a
    // reader never sees half a line.
    auto text = std::make_shared<std::string>();
    ScriptedInput::SetMarkHandler([path, text, watched = std::move(watched)](const std::string& name) {
        LookAtMark() = LookJson();
        const Json line = {{"mark", name},           {"frame", Time::frameCount()},
                           {"seconds", Time::realtimeSinceStartup()}, {"level", Level::loadedLevelName()},
                           {"network", Network::isServer() ? "server" : Network::isClient() ? "client" : "none"},
                           {"character", CharacterJson()}, {"look", LookAtMark()}, {"voxels", VoxelsJson(watched)}};
        *text += line.dump() + "\n";
        Write(path, *text);
    });
}

void StateDump::AddConditions() {
    // Ready a while, not for one frame: a character appears a frame before
    // its hold takes it, and a dropped one is free while it falls.
    ScriptedInput::AddCondition("character_ready", [steady = 0, last = Ref<CharacterSystem>()]() mutable {
        CharacterSystem* c = LocalCharacter();
        // A walking capsule's motor or a rigid body: whichever moves it.
        const bool still = c && !Held(*c) && std::abs(c->Velocity().y) < kStillSpeed;
        steady = still && last.get() == c ? steady + 1 : 0;
        last = c;
        return steady >= kSteadyFrames;
    });
    // What the crosshair is on changed since the last mark: a block placed
    // in front of it, or the one it was on broken.
    ScriptedInput::AddCondition("look_changed", [] { return LookJson() != LookAtMark(); });
    // A block on the ground far enough off for a block placed on it to
    // leave room for a second one between it and the character.
    ScriptedInput::AddCondition("aim_to_place", [] {
        const CharacterSystem* c = LocalCharacter();
        const auto hit = Look();
        if (!c || !hit || !hit->adjacentIndex || hit->GetVoxel() == kEmptyBlock || hit->GetAdjacentVoxel() != kEmptyBlock)
            return false;
        const glm::vec3 cell = hit->chunk->VoxelIndexToPosition(hit->index);
        return cell.y < c->transform()->position().y && glm::distance(cell, c->transform()->position()) >= kPlaceDistance;
    });
}

}  // namespace dravik
