/*
 * Moves a character, deals its strokes and keeps its copies on other peers in step. UpdateFunction
 * runs the frame: it settles whose character this is, switches components to match, streams the
 * pose and then updates damage. Strokes and attack animations share one path: offline the effect
 * runs at once, while networked only the driving peer sends a remote call, and the lower-case
 * receiver produces the effect on each peer it reaches. Stroke receivers check their arguments
 * first. Velocity links the parts, since the stream writes it into the motor, where the animation
 * and the fall check read it.
 */
#include "characters/character_system.h"

#include "building/char_control.h"
#include "building/inventory_script.h"
#include "building/mouse_look.h"
#include "building/spawn_hold.h"
#include "characters/clip_event_relay.h"
#include "characters/combat/fps_ray_active.h"
#include "characters/motor/character_motor.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_fields.h"
#include "engine/audio/audio_source.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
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

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dravik {

// The attack clip's event names the character's own stroke, the overload
// without arguments.
namespace receivers {
constexpr void (CharacterSystem::*DoDamage)() = &CharacterSystem::DoDamage;
}  // namespace receivers

// The names given to RPC() in the code below must match the methods listed here. Identity, saved
// data and steering come from the server, while pose, strokes and animation come from the
// controller. The two state streams carry values where a newer one makes the older worthless.
DRAVIK_METHODS(CharacterSystem,
    Rpc(&CharacterSystem::receivePlayerInfo, Sender::Server),
    Rpc(&CharacterSystem::UpdateTransform, Sender::Controller, Delivery::StateStream),
    Rpc(&CharacterSystem::ApplyData, Sender::Server),
    Rpc(&CharacterSystem::MoveToPosition, Sender::Server, Delivery::StateStream),
    Rpc(&CharacterSystem::doDamage, Sender::Controller, ArgCaps{.maxVectors = CharacterSystem::kMaxDamageDirections}),
    Rpc(&CharacterSystem::doOverlapDamage, Sender::Controller),
    Rpc(&CharacterSystem::attackAnimation, Sender::Controller),
    Rpc(&CharacterSystem::attackTo, Sender::Controller),
    Rpc(&CharacterSystem::updateAnimation, Sender::Controller),
    Msg(&CharacterSystem::UpdateAnimationState),
    Msg(receivers::DoDamage),
    Msg(&CharacterSystem::OnThisThingDead));

void CharacterSystem::Reflect(Reflector<CharacterSystem>& r) {
    r.Field("CharacterKey", &CharacterSystem::CharacterKey);
    r.Field("Sprint", &CharacterSystem::Sprint);
    r.Field("MoveSpeed", &CharacterSystem::MoveSpeed);
    r.Field("MoveSpeedMax", &CharacterSystem::MoveSpeedMax);
    r.Field("TurnSpeed", &CharacterSystem::TurnSpeed);
    r.Field("PrimaryWeaponDistance", &CharacterSystem::PrimaryWeaponDistance);
    r.Field("PrimaryItemType", &CharacterSystem::PrimaryItemType);
    r.Field("AttackType", &CharacterSystem::AttackType);
    r.Field("Damage", &CharacterSystem::Damage);
    r.Field("DamageLength", &CharacterSystem::DamageLength);
    r.Field("Penetrate", &CharacterSystem::Penetrate);
    r.Field("DamageOffset", &CharacterSystem::DamageOffset);
    r.Field("DamageSound", &CharacterSystem::DamageSound);
    r.Field("SoundIdle", &CharacterSystem::SoundIdle);
}

// The motor, controller and ray component are looked up on the root, the Animator also below it
// and on inactive objects. Any of them may be missing, so each use elsewhere tests the reference
// first.
void CharacterSystem::Awake() {
    DamageManager::Awake();
    GameObject* go = gameObject();
    Motor = go->GetComponent<CharacterMotor>();
    controller = go->GetComponent<CharacterController>();
    rayActive = go->GetComponent<FPSRayActive>();
    animator = go->GetComponentInChildren<Animator>(true);
    // The attack clips' events arrive where the Animator plays, on the model.
    if (animator && animator->gameObject() != go && !animator->gameObject()->GetComponent<ClipEventRelay>())
        animator->gameObject()->AddComponent<ClipEventRelay>();
    spdMovAtkMult = 1.f;
}

// A unit `dir` gives 0.7 m/s walking or 5 m/s sprinting with the default speeds, and nothing while
// an attack holds the multiplier at 0. The animation follows the measured velocity, not the input
// just given.
void CharacterSystem::MoveTo(const glm::vec3& dir) {
    Move(dir * (Sprint ? MoveSpeedMax : MoveSpeed) * spdMovAtkMult);
    MoveAnimation();
}

void CharacterSystem::MoveToPosition(const glm::vec3& position) {
    const float speed = Sprint ? MoveSpeedMax : MoveSpeed;
    glm::vec3 d = position - transform()->position();
    // Beyond one metre the offset is cut to unit length, within it the true length stays and slows
    // the approach. A point 3 m along x and 4 m up becomes (0.6, 0.8, 0), then (0.6, 0, 0) once
    // flattened: reach 0.6, and 0.42 m/s at a walk of 0.7.
    if (const float length = glm::length(d); length > 1.f) d /= length;
    d.y = 0.f;  // after the clamp: a point above is no nearer for being high
    const glm::vec3 along = SafeNormalize(d);
    // Zero (or a point that is no number) leaves the character standing, facing as it was.
    const float reach = along == glm::vec3(0.f) ? 0.f : glm::length(d);
    Move(along * speed * reach * spdMovAtkMult);
    if (reach > 0.f) {
        const glm::quat look = glm::quatLookAtLH(along, glm::vec3(0.f, 1.f, 0.f));
        // The share of the remaining angle turned this frame: 0.02 s at TurnSpeed 5 and full reach
        // gives 0.1. The cap at 1 keeps a long frame from turning past the target.
        const float t = std::min(Time::deltaTime() * TurnSpeed * reach, 1.f);
        transform()->SetRotation(glm::slerp(transform()->rotation(), look, t));
    }
    MoveAnimation();
}

void CharacterSystem::Move(const glm::vec3& directionVector) {
    if (Motor) Motor->inputMoveDirection = directionVector;
}

void CharacterSystem::MoveAnimation() { PlayMoveAnimation(glm::length(Velocity())); }

// The motor comes first because UpdateTransform writes the streamed velocity there, even though
// the motor of another peer's copy is switched off. Reading the body or controller first would
// leave such a copy without the driver's speed.
glm::vec3 CharacterSystem::Velocity() const {
    if (Motor) return Motor->OjectVelocity;
    if (auto* body = gameObject()->GetComponent<Rigidbody>()) return body->velocity();
    if (controller) return controller->velocity();
    return glm::vec3(0.f);
}

// Networked, a peer that does not drive the character does nothing here. Offline, or without a
// network view, the ray runs directly and the limits that doDamage sets on remote strokes are not
// applied.
void CharacterSystem::DoDamage(const glm::vec3& origin, const std::vector<glm::vec3>& direction, int damage,
                               float distance, int penetrate, const std::string& id, const std::string& team) {
    // Networked, the striker's own copy of the call runs first, here: it
    // plays the hit sound, so no separate test ray would (it sounded twice).
    // A stroke every peer's animation fires is sent by the driver alone.
    if (Networked() && networkViewer) {
        if (Drives())
            networkViewer->RPC("doDamage", RpcTarget::All, origin, direction, damage, distance, penetrate, id, team);
    } else
        RayDamage(origin, direction, damage, distance, penetrate, id, team);
}

void CharacterSystem::DoDamage() {
    const std::vector<glm::vec3> ahead{transform()->forward()};
    DoDamage(transform()->position() + DamageOffset, ahead, Damage, DamageLength, Penetrate, ID, Team);
}

// The length of `direction` is the push given to what is hit, and `dot` is the least cosine
// between it and the way to a target. Sending follows the same rule as the ray stroke.
void CharacterSystem::DoOverlapDamage(const glm::vec3& origin, const glm::vec3& direction, int damage,
                                      float distance, float dot, const std::string& id, const std::string& team) {
    if (Networked() && networkViewer) {
        if (Drives())
            networkViewer->RPC("doOverlapDamage", RpcTarget::All, origin, direction, damage, distance, dot, id, team);
    } else
        ConeDamage(origin, direction, damage, distance, dot, id, team);
}

bool CharacterSystem::doDamage(const glm::vec3& origin, const std::vector<glm::vec3>& direction, int damage,
                               float distance, int penetrate, const std::string& id, const std::string& team,
                               const NetworkMessageInfo& info) {
    // Every peer runs the ray; only the host's hits change health, so the
    // host alone holds the stroke to its character's own name and team.
    if (direction.size() > static_cast<size_t>(kMaxDamageDirections)) return Refuse("doDamage", info, "directions");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too;
    // testing for "below 0 or above the limit" would let it through.
    if (!(distance >= 0.f && distance <= kMaxDamageDistance)) return Refuse("doDamage", info, "distance");
    if (penetrate < 0 || penetrate > kMaxPenetrate) return Refuse("doDamage", info, "penetrate");
    if (const char* why = StrokeRefusal(origin, damage, id, team)) return Refuse("doDamage", info, why);
    RayDamage(origin, direction, damage, distance, penetrate, id, team);
    return true;
}

void CharacterSystem::RayDamage(const glm::vec3& origin, const std::vector<glm::vec3>& direction, int damage,
                                float distance, int penetrate, const std::string& id, const std::string& team) {
    // Without a ray component there is neither damage nor sound. Each peer that runs the stroke
    // decides the sound from its own result.
    if (rayActive && rayActive->ShootRay(origin, direction, damage, distance, penetrate, id, team)) PlayDamageSound();
    // Another peer's character shows its held item striking.
    if (!IsMine) gameObject()->SendMessage("EquipmentOnAction");
}

// Shared by both stroke receivers. Damage from 0 to 1000 passes, both ends included. The returned
// text is a literal, so the caller may hold the pointer without owning it.
const char* CharacterSystem::StrokeRefusal(const glm::vec3& origin, int damage, const std::string& id,
                                           const std::string& team) const {
    if (damage < 0 || damage > kMaxDamage) return "damage";
    // Finiteness is tested first, because a NaN distance compares false with the limit and would
    // pass. The 5 m leave room for a copy that trails its driver: 3 m behind with an origin 1 m up
    // is about 3.2 m away.
    if (!IsFinite(origin) || glm::length(origin - transform()->position()) > kMaxOriginOffset) return "origin";
    if (Network::isServer() && (id != ID || team != Team)) return "id or team";
    return nullptr;
}

bool CharacterSystem::doOverlapDamage(const glm::vec3& origin, const glm::vec3& direction, int damage,
                                      float distance, float dot, const std::string& id, const std::string& team,
                                      const NetworkMessageInfo& info) {
    // As a ray stroke: the cone's radius is a bite's or a swing's, and an
    // animal's bite names no one ("" is as good as its own name).
    if (!(distance >= 0.f && distance <= kMaxConeRadius)) return Refuse("doOverlapDamage", info, "distance");
    if (!IsFinite(direction) || !std::isfinite(dot)) return Refuse("doOverlapDamage", info, "direction");
    // The character's own name stands in for an empty one in the check only. ConeDamage still
    // receives the empty id, so the bite stays unnamed.
    const std::string& named = id.empty() ? ID : id;
    if (const char* why = StrokeRefusal(origin, damage, named, team)) return Refuse("doOverlapDamage", info, why);
    ConeDamage(origin, direction, damage, distance, dot, id, team);
    return true;
}

void CharacterSystem::ConeDamage(const glm::vec3& origin, const glm::vec3& direction, int damage, float distance,
                                 float dot, const std::string& id, const std::string& team) {
    if (rayActive && rayActive->Overlap(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
    if (!IsMine) gameObject()->SendMessage("EquipmentOnAction");
}

// The type is stored before anything is sent, even on a peer that does not drive, and
// UpdateAnimationState later sends the stored value. AttackTo plays a type without storing it.
void CharacterSystem::AttackAnimation(int attacktype) {
    AttackType = attacktype;
    if (!Networked() || !networkViewer) return attackAnimation(attacktype);
    if (Drives()) networkViewer->RPC("attackAnimation", RpcTarget::All, attacktype);
}

void CharacterSystem::AttackTo(const glm::vec3& direction, int attacktype) {
    if (!Networked() || !networkViewer) return attackTo(direction, attacktype);
    if (Drives()) networkViewer->RPC("attackTo", RpcTarget::All, direction, attacktype);
}

// Goes to the others only and ends in PlayAttackAnimation with `attacking` false, so they learn
// the type without showing a stroke.
void CharacterSystem::UpdateAnimationState() {
    if (Networked() && networkViewer && Drives()) networkViewer->RPC("updateAnimation", RpcTarget::Others, AttackType);
}

void CharacterSystem::Checking(const glm::vec3& origin, const glm::vec3& direction) {
    if (rayActive) rayActive->CheckingRay(origin, direction);
}

void CharacterSystem::Interactive(const glm::vec3& origin, const glm::vec3& direction) {
    if (rayActive) rayActive->ActiveRay(origin, direction);
}

// The vectors (1, 0.5, -2) and (0, 1, 0) become "1,0.5,-2|0,1,0". Each number is written in the
// shortest form that reads back to the same float, which fits well within the 32 characters, so
// the result's error code is not needed.
std::string CharacterSystem::ConvertArrayToString(const std::vector<glm::vec3>& vector3s) {
    std::string out;
    char buf[32];
    for (size_t i = 0; i < vector3s.size(); ++i) {
        if (i > 0) out += '|';
        for (int axis = 0; axis < 3; ++axis) {
            if (axis > 0) out += ',';
            // to_chars ignores the locale: "." whatever the machine's language.
            const auto written = std::to_chars(buf, buf + sizeof buf, vector3s[i][axis]);
            out.append(buf, written.ptr);
        }
    }
    return out;
}

std::optional<std::vector<glm::vec3>> CharacterSystem::ReadArrayFromString(std::string_view vector3stext) {
    std::vector<glm::vec3> list;
    if (vector3stext.empty()) return list;
    // The `<=` gives a trailing "|" one more, empty part, which is then refused: in "1,2,3|" the
    // second pass starts at 6, the size of the text. Without the bar, start moves to 6 past a size
    // of 5 and the loop ends.
    for (size_t start = 0; start <= vector3stext.size();) {
        size_t end = vector3stext.find('|', start);
        if (end == std::string_view::npos) end = vector3stext.size();
        const std::string_view part = vector3stext.substr(start, end - start);
        glm::vec3 v{};
        size_t at = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (axis > 0) {
                if (at >= part.size() || part[at] != ',') return std::nullopt;
                ++at;
            }
            const auto [ptr, ec] = std::from_chars(part.data() + at, part.data() + part.size(), v[axis]);
            // from_chars also reads "inf" and "nan", hence the finiteness test. It skips no
            // blanks, so "1, 2,3" is refused as well. One bad number discards the whole list,
            // including the vectors already read.
            if (ec != std::errc() || !std::isfinite(v[axis])) return std::nullopt;
            at = static_cast<size_t>(ptr - part.data());
        }
        if (at != part.size()) return std::nullopt;  // a fourth number, or text after the third
        list.push_back(v);
        start = end + 1;
    }
    return list;
}

// Sets the identity on this peer, and on the host also passes it on. Drives and the host's check
// of a stroke's striker both depend on the ID set here.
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
    // Both values are checked before either is stored, so a refused message leaves the old
    // identity whole. An empty character key is allowed, an empty one-off id is held to the id
    // check like any other.
    if (!peertext::IsPlayerId(id) || !(characterKey.empty() || peertext::IsHexId(characterKey))) {
        Log::Warning("Game: receivePlayerInfo from player {} refused: {}", info.sender.id,
                     peertext::IsPlayerId(id) ? "character key" : "id");
        return;
    }
    ID = id;
    CharacterKey = characterKey;
}

// A NaN or infinite component makes the length non-finite, and so does one so large that the
// length overflows. The lower bound keeps the later normalising from dividing by nearly nothing.
bool CharacterSystem::IsRotation(const glm::quat& q) {
    const float length = glm::length(q);
    return std::isfinite(length) && length > 1e-6f;
}

bool CharacterSystem::UpdateTransform(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                                      const NetworkMessageInfo& info) {
    if (!peertext::IsPosition(position) || !peertext::IsPosition(velocity)) {
        Log::Warning("Game: UpdateTransform from player {} refused: position", info.sender.id);
        return false;
    }
    // A zero rotation would normalise to NaN and take the body with it.
    if (!IsRotation(rotation)) {
        Log::Warning("Game: UpdateTransform from player {} refused: rotation", info.sender.id);
        return false;
    }
    Transform* t = transform();
    // A copy attached to a parent keeps its place under it; the message counts as accepted, but
    // neither pose nor velocity is taken from it.
    if (t->parent()) return true;
    // Each message closes half the remaining gap, which smooths the steps but leaves the copy
    // trailing: from 0 towards a steady 4 it goes to 2, 3, then 3.5.
    t->SetPosition(glm::mix(t->position(), position, 0.5f));
    t->SetRotation(glm::slerp(t->rotation(), glm::normalize(rotation), 0.5f));
    if (Motor) Motor->OjectVelocity = velocity;
    MoveAnimation();
    return true;
}

void CharacterSystem::ApplyData(const std::string& dataText, const NetworkMessageInfo& info) {
    if (!peertext::IsRecordText(dataText)) {
        Log::Warning("Game: ApplyData from player {} refused: record text", info.sender.id);
        return;
    }
    // Valid text is dropped when no save service has set the hook.
    if (applySaveText) applySaveText(*this, dataText);
}

// Each link may be unset and is tested on its own, so a level without a score manager still drops
// items. Only the peer with authority removes the save.
void CharacterSystem::OnThisThingDead() {
    if (Authority() && deathLinks.DeleteSave) deathLinks.DeleteSave(UserID, CharacterKey, UserName);
    if (deathLinks.AddDead) deathLinks.AddDead(1, ID);
    // No one is credited for the environment's kills, nor for one's own.
    if (deathLinks.AddScore && !LastHitByID.empty() && LastHitByID != ID) deathLinks.AddScore(1, LastHitByID);
    gameObject()->SendMessage("DropItem");
}

void CharacterSystem::UpdateFunction() {
    // Must come first: ApplyOwnership reads IsMine directly and UpdatePosition reads it through
    // Drives, so a later refresh would have both act on the last frame's owner.
    RefreshIsMine();
    ApplyOwnership();
    // Copied every frame because the ID can arrive after set-up, through receivePlayerInfo.
    if (Motor) Motor->ID = ID;
    if (Networked()) UpdatePosition();
    DamageUpdate();
}

// Tests speed alone, not a landing, so it strikes in mid-air and again on each frame the fall
// stays that fast. Exactly -20 m/s is spared. The empty id and team name no attacker.
void CharacterSystem::CheckFall() {
    const glm::vec3 v = Velocity();
    if (v.y < kFallKillSpeed) ApplyDamage(kFallDamage, v, "", "");
}

// Once a character has an ID, owning its network view is no longer enough: a host that holds the
// view of another player's character does not drive it. A creature without an ID is driven by the
// view's owner.
bool CharacterSystem::Drives() const {
    if (!Networked()) return true;
    return IsMine || (ID.empty() && networkViewer && networkViewer->isMine());
}

void CharacterSystem::UpdatePosition() {
    if (!networkViewer || !Drives()) return;
    networkViewer->RPC("UpdateTransform", RpcTarget::Others, transform()->position(), transform()->rotation(),
                       Velocity());
}

GameObject* CharacterSystem::LevelPalette() {
    // The palette screen waits switched off, so look past active objects.
    for (Component* c : Scene::AllComponents())
        if (auto* palette = dynamic_cast<InventoryScript*>(c); palette && !palette->IsDestroyPending())
            return palette->gameObject();
    return nullptr;
}

void CharacterSystem::ApplyOwnership() {
    const bool networked = Network::isNetworked();
    const bool drives = IsMine || !networked;
    // The search through the children runs only when ownership changes; the initial -1 matches
    // neither 0 nor 1, so the first pass always applies. A component added later is not switched
    // until the next change.
    if (appliedOwnership == static_cast<int>(drives)) return;
    appliedOwnership = drives;
    GameObject* go = gameObject();
    for (Camera* c : go->GetComponentsInChildren<Camera>(true)) c->SetEnabled(drives);
    for (AudioListener* a : go->GetComponentsInChildren<AudioListener>(true)) a->SetEnabled(drives);
    for (CharacterController* c : go->GetComponentsInChildren<CharacterController>(true)) c->SetEnabled(drives);
    for (CharacterMotor* m : go->GetComponentsInChildren<CharacterMotor>(true)) m->SetEnabled(drives);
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
    // Gravity and collisions would otherwise pull a copy away from its streamed pose. The flag is
    // not cleared here when the character becomes ours.
    for (Rigidbody* b : go->GetComponentsInChildren<Rigidbody>(true))
        if (!drives) b->isKinematic = true;
}

}  // namespace dravik
