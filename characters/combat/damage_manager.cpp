/*
 * Keeps one object's health and carries it through to death. A hit enters by ApplyDamage, which
 * lowers HP on the deciding peer and repeats the hit to the others as applyDamage. DamageUpdate
 * then caps the values each frame, notices HP at or below zero and calls OnDead, which destroys
 * the object. That destruction leads to OnDestroy, where a peer judges by its own HP whether to
 * leave a body. InitializeData has to run on the host before the per-frame broadcast starts.
 */
#include "characters/combat/damage_manager.h"

#include "engine/audio/audio_source.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/rate_limited_log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/rigidbody.h"
#include "registry/dravik.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(DamageBase)

void DamageBase::Reflect(Reflector<DamageBase>& r) {
    r.Field("OwnerID", &DamageBase::OwnerID);
    r.Field("OwnerTeam", &DamageBase::OwnerTeam);
}

// Health moves only on the host: a client's copy follows the host's calls,
// so no client can send them. Per-frame health is a stream, the newest wins.
DRAVIK_METHODS(DamageManager,
    Msg(&DamageManager::DirectDamage),
    Msg(&DamageManager::OnPlayerConnected),
    Rpc(&DamageManager::applyDamage, Sender::Server),
    Rpc(&DamageManager::updateData, Sender::Server, Delivery::StateStream),
    Rpc(&DamageManager::initializeData, Sender::Server),
    Rpc(&DamageManager::ServerHeal, Sender::Controller, RunsOn::Server));

namespace {
constexpr float kExpiredBodyLifeTime = 3.f;  // seconds
}

void DamageManager::Reflect(Reflector<DamageManager>& r) {
    r.Field("HP", &DamageManager::HP);
    r.Field("HPmax", &DamageManager::HPmax);
    r.Field("Armor", &DamageManager::Armor);
    r.Field("Armormax", &DamageManager::Armormax);
    r.Field("DeadReplacement", &DamageManager::DeadReplacement);
    r.Field("DeadReplaceLifeTime", &DamageManager::DeadReplaceLifeTime);
    r.Field("dieByLifeTime", &DamageManager::dieByLifeTime);
    r.Field("spectreThis", &DamageManager::spectreThis);
    r.Field("Team", &DamageManager::Team);
    r.Field("ID", &DamageManager::ID);
}

bool DamageManager::Networked() { return Network::isNetworked(); }

// Offline, neither test finds a network role, so the second half makes a lone device its own
// authority. Only a peer that is a client and not the server gets false.
bool DamageManager::Authority() { return Network::isServer() || !Network::isClient(); }

void DamageManager::Awake() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

void DamageManager::Start() {
    if (!Audiosource) Audiosource = gameObject()->GetComponent<AudioSource>();
}

// The direction and attacker are recorded even when the team rule spares the target. A negative
// damage raises HP, which is how ServerHeal uses this same path.
void DamageManager::ApplyDamage(int damage, const glm::vec3& direction, const std::string& attackerID,
                                const std::string& team) {
    if (Authority()) {
        directionHit = direction;
        LastHitByID = attackerID;
        if (Hurts(Team, team)) {
            HP -= damage;
            // The host has already subtracted the damage above, so the call goes to the others
            // alone; sending it to everyone would count the hit twice here.
            if (Network::isServer() && networkViewer)
                networkViewer->RPC("applyDamage", RpcTarget::Others, damage, direction, attackerID, team);
        }
    }
    PlayPain();
}

void DamageManager::DirectDamage(const DamagePackage& pack) {
    ApplyDamage(pack.Damage, pack.Direction, pack.ID, pack.Team);
}

bool DamageManager::ServerHeal(int amount, const NetworkMessageInfo& info) {
    // The lower bound matters as much as the upper: ServerHeal negates the amount, so a negative
    // one would arrive as damage.
    if (amount < 1 || amount > HPmax) return Refuse("ServerHeal", info, "amount");
    // The empty team gets past the team rule, which would otherwise block a heal from the object's
    // own side. With HP 80 of 100 and an amount of 30, HP becomes 110 until the next DamageUpdate
    // caps it at 100.
    ApplyDamage(-amount, glm::vec3(0.f), ID, "");
    return true;
}

bool DamageManager::Refuse(std::string_view call, const NetworkMessageInfo& info, std::string_view reason) const {
    // A client can send refused calls as fast as it likes: one line per
    // call and sender a second, saying how many more there were.
    static RateLimitedLog refusals;
    // The key joins call and sender, so one player's flood doesn't silence the line about another
    // player or another call.
    refusals.Warning(Format("{}/{}", std::string(call), info.sender.id),
                     Format("Damage: refused {} from player {} on '{}': {}", std::string(call), info.sender.id,
                            gameObject()->name, std::string(reason)));
    return false;
}

// Repeats the host's subtraction on a mirror, and stores the direction that this peer's own dead
// body will be pushed with.
void DamageManager::applyDamage(int damage, const glm::vec3& direction, const std::string& attackerID,
                                const std::string& team) {
    directionHit = direction;
    LastHitByID = attackerID;
    if (Hurts(Team, team)) HP -= damage;
}

void DamageManager::PlayPain() { PlayOneOf(SoundPain); }

void DamageManager::PlayOneOf(const std::vector<AudioClipPtr>& clips) {
    if (!Audiosource || clips.empty()) return;
    const AudioClipPtr& clip = clips[static_cast<size_t>(Random::Range(0, static_cast<int>(clips.size())))];
    // A slot in the list may hold no clip; picking it plays nothing.
    if (clip) Audiosource->PlayOneShot(clip);
}

void DamageManager::RefreshIsMine() {
    const GameFlow* flow = Dravik::flow();
    // The empty check keeps objects without an ID from matching a local player whose ID is still
    // empty.
    IsMine = flow && !ID.empty() && flow->LocalPlayerID() == ID;
}

void DamageManager::DamageUpdate() {
    if (isAlive) {
        // Capping comes before the death test, so healing above the maximum never outlasts a
        // frame.
        HP = std::min(HP, HPmax);
        Armor = std::min(Armor, Armormax);
        if (HP <= 0 && Authority()) {
            // Cleared before OnDead, so death runs once even if the object is still updated
            // afterwards. A client whose HP reaches zero stays alive here and waits for the host
            // to destroy the object.
            isAlive = false;
            OnDead();
        }
        UpdateData();
    }
    RefreshIsMine();
}

void DamageManager::UpdateData() {
    if (Network::isServer() && initialized && networkViewer)
        networkViewer->RPC("updateData", RpcTarget::Others, ID, Team, HP);
}

// These are absolute values, not changes: they replace whatever applyDamage had worked out here,
// so a mirror that drifted is set right by the next one to arrive.
void DamageManager::updateData(const std::string& id, const std::string& team, int hp) {
    HP = hp;
    Team = team;
    ID = id;
}

void DamageManager::InitializeData() {
    if (!Network::isServer()) return;
    if (networkViewer) networkViewer->RPC("initializeData", RpcTarget::Others, HP);
    // The remote call leaves out its sender, so the host runs the same handler directly. This also
    // sets `initialized`, which opens the broadcast in UpdateData.
    initializeData(HP);
}

void DamageManager::OnPlayerConnected(NetworkPlayer player) {
    // After the replay of the creations on the same ordered channel: the
    // joiner has the copy by the time this arrives.
    if (Network::isServer() && isAlive && networkViewer) networkViewer->RPC("initializeData", player, HP);
}

void DamageManager::initializeData(int hp) {
    Log::Info("initialize character: {} hp:{}", gameObject()->name, hp);
    initialized = true;
    HP = hp;
}

void DamageManager::OnDead() {
    // Sent first, while the object and its components are still there to react.
    gameObject()->SendMessage("OnThisThingDead");
    // An object with no channel (a scene prop offline) exists on this peer alone.
    if (!Networked() || !networkViewer) {
        Scene::Destroy(gameObject());
        return;
    }
    Network::RemoveRPCs(networkViewer->viewID);
    Network::Destroy(networkViewer.get());
}

void DamageManager::OnDestroy() {
    // Only what died here leaves a body: a player leaving, a level change or
    // quitting take objects at full health, or in the middle of a load.
    if (HP > 0 || isQuitting || Application::isQuitting() || Level::isLoadingLevel() || !DeadReplacement) return;
    LeaveBody();
}

void DamageManager::LeaveBody() {
    if (networkViewer && Network::isServer()) Network::RemoveRPCs(networkViewer->viewID);
    // The upright rotation is only a placeholder; CopyTransformsRecurse gives the body its real
    // pose below.
    GameObject* body = Instantiate(DeadReplacement.get(), transform()->position(), glm::quat(1.f, 0.f, 0.f, 0.f));
    if (!body) {
        Log::Error("Damage: the dead body of '{}' could not be created", gameObject()->name);
        return;
    }
    // The hook must be tested, because calling an empty std::function throws.
    if (spectreThis && lookAfterDead) lookAfterDead(*body);
    CopyTransformsRecurse(*transform(), *body);
    // Overrides the template's own lifetime before the delayed destroy reads it.
    if (dieByLifeTime) DeadReplaceLifeTime = kExpiredBodyLifeTime;
    Scene::Destroy(body, DeadReplaceLifeTime);
}

// Poses the body like the object that died, pairing children by name at each level. The parent is
// placed before its children, since moving it afterwards would drag them out of place. With
// several namesakes the first one wins, and a part without one keeps its template pose relative to
// its parent.
void DamageManager::CopyTransformsRecurse(const Transform& source, GameObject& target) const {
    Transform* t = target.transform();
    t->SetPositionAndRotation(source.position(), source.rotation());
    // A velocity change ignores mass, so a direction of length 5 adds 5 m/s to a light hand and a
    // heavy chest alike. Every matched part with a Rigidbody gets the full push.
    if (Rigidbody* rb = target.GetComponent<Rigidbody>()) rb->AddForce(directionHit, ForceMode::VelocityChange);
    for (Transform* part : t->children())
        for (Transform* namesake : source.children())
            if (namesake->gameObject()->name == part->gameObject()->name) {
                CopyTransformsRecurse(*namesake, *part->gameObject());
                break;
            }
}

}  // namespace dravik
