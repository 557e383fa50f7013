#include "characters/character_system.h"

#include "building/char_control.h"
#include "building/inventory_script.h"
#include "building/mouse_look.h"
#include "building/spawn_hold.h"
#include "engine/audio/audio_source.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "registry/dravik.h"
#include "registry/peer_text.h"
#include "world/chunk_loader.h"

namespace dravik {

DRAVIK_METHODS(CharacterSystem,
    Rpc(&CharacterSystem::receivePlayerInfo, Sender::Server),
    Rpc(&CharacterSystem::UpdateTransform, Sender::Controller, Delivery::StateStream),
    Rpc(&CharacterSystem::ApplyData, Sender::Server),
    Msg(&CharacterSystem::OnThisThingDead));

void CharacterSystem::Reflect(Reflector<CharacterSystem>& r) {
    r.Field("CharacterKey", &CharacterSystem::CharacterKey);
}

void CharacterSystem::Awake() {
    DamageManager::Awake();
    lastPosition = transform()->position();
}

void CharacterSystem::ReceivePlayerInfo(const std::string& id, const std::string& team, const std::string& characterKey,
                                        const std::string& userName, const std::string& userID) {
    ID = id;
    Team = team;
    CharacterKey = characterKey;
    UserName = userName;
    UserID = userID;
    // Buffered, so a player who joins later knows whose character this is.
    // The user id is the key of that player's saves and stays on the host.
    if (Network::isServer() && networkViewer)
        networkViewer->RPC("receivePlayerInfo", RpcTarget::OthersBuffered, id, team, characterKey, userName,
                           std::string());
}

void CharacterSystem::receivePlayerInfo(const std::string& id, const std::string& team,
                                        const std::string& characterKey, const std::string& userName,
                                        const std::string& userID, const NetworkMessageInfo& info) {
    if (!peertext::IsPlayerId(id) || !(characterKey.empty() || peertext::IsHexId(characterKey))) {
        Log::Warning("Game: receivePlayerInfo from player {} refused: {}", info.sender.id,
                     peertext::IsPlayerId(id) ? "character key" : "id");
        return;
    }
    ID = id;
    CharacterKey = characterKey;
}

bool CharacterSystem::UpdateTransform(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                                      const NetworkMessageInfo& info) {
    if (!peertext::IsPosition(position) || !peertext::IsPosition(velocity)) {
        Log::Warning("Game: UpdateTransform from player {} refused: position", info.sender.id);
        return false;
    }
    Transform* t = transform();
    if (t->parent()) return true;
    t->SetPosition(glm::mix(t->position(), position, 0.5f));
    t->SetRotation(glm::slerp(t->rotation(), glm::normalize(rotation), 0.5f));
    Velocity = velocity;
    return true;
}

void CharacterSystem::ApplyData(const std::string& dataText, const NetworkMessageInfo& info) {
    if (!peertext::IsRecordText(dataText)) {
        Log::Warning("Game: ApplyData from player {} refused: record text", info.sender.id);
        return;
    }
    if (applySaveText) applySaveText(*this, dataText);
}

void CharacterSystem::OnThisThingDead() { gameObject()->SendMessage("DropItem"); }

void CharacterSystem::Update() {
    RefreshIsMine();
    // Offline every character is ours to drive.
    const bool networked = Network::isServer() || Network::isClient();
    ApplyOwnership();
    const glm::vec3 now = transform()->position();
    if (Time::deltaTime() > 0.f && (IsMine || !networked)) Velocity = (now - lastPosition) / Time::deltaTime();
    lastPosition = now;
    if (networked) UpdatePosition();
    DamageUpdate();
}

void CharacterSystem::UpdatePosition() {
    if (!networkViewer || !(IsMine || (ID.empty() && networkViewer->isMine()))) return;
    networkViewer->RPC("UpdateTransform", RpcTarget::Others, transform()->position(), transform()->rotation(),
                       Velocity);
}

GameObject* CharacterSystem::LevelPalette() {
    // The palette screen waits switched off, so look past active objects.
    for (Component* c : Scene::AllComponents())
        if (auto* palette = dynamic_cast<InventoryScript*>(c); palette && !palette->IsDestroyPending())
            return palette->gameObject();
    return nullptr;
}

void CharacterSystem::ApplyOwnership() {
    const bool networked = Network::isServer() || Network::isClient();
    const bool drives = IsMine || !networked;
    if (appliedOwnership == static_cast<int>(drives)) return;
    appliedOwnership = drives;
    GameObject* go = gameObject();
    for (Camera* c : go->GetComponentsInChildren<Camera>(true)) c->SetEnabled(drives);
    for (AudioListener* a : go->GetComponentsInChildren<AudioListener>(true)) a->SetEnabled(drives);
    for (CharacterController* c : go->GetComponentsInChildren<CharacterController>(true)) c->SetEnabled(drives);
    for (ChunkLoader* l : go->GetComponentsInChildren<ChunkLoader>(true)) l->SetEnabled(drives);
    for (CharControl* c : go->GetComponentsInChildren<CharControl>(true)) {
        c->SetEnabled(drives);
        // A character made from a template does not know the level's palette.
        if (drives && !c->Inventory) c->Inventory = LevelPalette();
    }
    for (MouseLook* m : go->GetComponentsInChildren<MouseLook>(true)) m->SetEnabled(drives);
    // Another peer's copy follows that peer; held here it would look for
    // ground through chunks this peer never meshes (a host's are data only)
    // every step, and make the copy dynamic once it found some.
    for (SpawnHold* h : go->GetComponentsInChildren<SpawnHold>(true)) h->SetEnabled(drives);
    for (Rigidbody* b : go->GetComponentsInChildren<Rigidbody>(true))
        if (!drives) b->isKinematic = true;
}

}  // namespace dravik
