// characters/character_system.h
//
// Who a character is and whose it is: its character key on top of the
// identity, team and health of a damageable object, how it walks, and the
// strokes it deals. The peer that controls it streams its position and the
// motor's velocity to the others. A copy that is not ours is a puppet: its
// controller, motor, camera, chunk loader and input are off and its body
// follows the stream.
#pragma once

#include "characters/combat/damage_manager.h"
#include "engine/net/net_codec.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class Animator;
class CharacterController;
class CharacterMotor;
class FPSRayActive;

class CharacterSystem : public DamageManager {
    DRAVIK_COMPONENT(CharacterSystem, DamageManager)
public:
    std::string CharacterKey;
    Ref<Animator> animator;                // looked up at set-up, in the model below the root
    Ref<FPSRayActive> rayActive;           // looked up at set-up; none deals no damage
    Ref<CharacterController> controller;   // looked up at set-up
    Ref<CharacterMotor> Motor;             // looked up at set-up; none moves nothing
    bool Sprint = false;
    float MoveSpeed = 0.7f;     // m/s walking
    float MoveSpeedMax = 5.f;   // m/s sprinting
    float TurnSpeed = 5.f;      // how fast MoveToPosition turns towards its point
    float PrimaryWeaponDistance = 1.f;  // metres: how near a creature comes to strike
    int PrimaryItemType = 0;
    int AttackType = 0;         // the attack motion the equipped item plays (0, 1, 2 ...)
    int Damage = 2;             // the character's own stroke
    float DamageLength = 1.f;   // metres
    int Penetrate = 1;          // targets one stroke may pass through in a row
    glm::vec3 DamageOffset{0.f, 1.f, 0.f};  // from the feet to where the stroke starts
    std::vector<AudioClipPtr> DamageSound;  // one plays when the character's stroke hits
    std::vector<AudioClipPtr> SoundIdle;    // one plays now and then, as a creature wanders
    float spdMovAtkMult = 1.f;  // on every move; an attack may hold the character still

    // What `doDamage` accepts from the wire: a stroke no weapon of the game exceeds.
    static constexpr int kMaxDamageDirections = 32;
    static constexpr float kMaxDamageDistance = 1000.f;  // metres
    static constexpr int kMaxPenetrate = 16;
    static constexpr int kMaxDamage = 1000;
    static constexpr float kMaxOriginOffset = 5.f;  // metres from the character
    // What `doOverlapDamage` accepts: a bite or a swing, not a blast.
    static constexpr float kMaxConeRadius = 10.f;  // metres

    // The save service parses a record text it was handed and applies it;
    // set by that service (a layer above this one).
    static inline std::function<void(CharacterSystem&, const std::string&)> applySaveText;

    // What a death reaches above this layer: the save store forgets the
    // character (set with `applySaveText`), and the score manager counts
    // the death and the kill (unset while the level has none).
    struct DeathLinks {
        std::function<void(const std::string& userID, const std::string& characterKey, const std::string& userName)>
            DeleteSave;
        std::function<void(int, const std::string& id)> AddDead;
        std::function<void(int, const std::string& id)> AddScore;
    };
    static inline DeathLinks deathLinks;

    static void Reflect(Reflector<CharacterSystem>& r);
    void Awake() override;
    void Update() override { UpdateFunction(); }

    // ---- moving ----
    // `dir` is a direction of at most unit length; the speed is the walk's or the sprint's.
    void MoveTo(const glm::vec3& dir);
    // Walks and turns towards a point, slowing within its last metre; a
    // point straight above or below is no move and no turn.
    void MoveToPosition(const glm::vec3& position);
    void Move(const glm::vec3& directionVector);  // m/s, straight to the motor
    void MoveAnimation();
    // m/s: the motor's; a character without one (a rigid body, a bot) its body's.
    glm::vec3 Velocity() const;

    // ---- dealing damage ----
    void DoDamage(const glm::vec3& origin, const std::vector<glm::vec3>& direction, int damage, float distance,
                  int penetrate, const std::string& id, const std::string& team);
    // The character's own stroke, straight ahead from `DamageOffset`.
    void DoDamage();
    void DoOverlapDamage(const glm::vec3& origin, const glm::vec3& direction, int damage, float distance, float dot,
                         const std::string& id, const std::string& team);
    void PlayDamageSound() { PlayOneOf(DamageSound); }
    void PlayIdleSound() { PlayOneOf(SoundIdle); }

    // ---- attacking and animation ----
    // Shows an attack on every peer. A networked peer that does not drive
    // the character sends nothing: the driver's call reaches it.
    void AttackAnimation(int attacktype);
    void AttackAnimation() { AttackAnimation(AttackType); }
    void AttackTo(const glm::vec3& direction, int attacktype);
    // Tells the other peers the attack type of a newly equipped item.
    void UpdateAnimationState();

    // ---- looking and using ----
    // "GetInfo", respectively "Pickup", to what lies within reach along the ray.
    void Checking(const glm::vec3& origin, const glm::vec3& direction);
    void Interactive(const glm::vec3& origin, const glm::vec3& direction);
    void interactive(const glm::vec3& origin, const glm::vec3& direction) { Interactive(origin, direction); }

    // ---- vector lists as text ----
    // "x,y,z" per vector joined by "|", written with "." in every locale; "" is the empty list.
    static std::string ConvertArrayToString(const std::vector<glm::vec3>& vector3s);
    // Nothing when any part is not three finite numbers; "" reads as the empty list.
    static std::optional<std::vector<glm::vec3>> ReadArrayFromString(std::string_view vector3stext);

    void ReceivePlayerInfo(const std::string& id, const std::string& team, const std::string& characterKey,
                           const std::string& userName, const std::string& userID);

    // ---- remote calls ----
    void receivePlayerInfo(const std::string& id, const std::string& team, const std::string& characterKey,
                           const std::string& userName, const std::string& userID, const NetworkMessageInfo& info);
    bool UpdateTransform(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                         const NetworkMessageInfo& info);
    void ApplyData(const std::string& dataText, const NetworkMessageInfo& info);
    bool doDamage(const glm::vec3& origin, const std::vector<glm::vec3>& direction, int damage, float distance,
                  int penetrate, const std::string& id, const std::string& team, const NetworkMessageInfo& info);
    bool doOverlapDamage(const glm::vec3& origin, const glm::vec3& direction, int damage, float distance, float dot,
                         const std::string& id, const std::string& team, const NetworkMessageInfo& info);
    void attackAnimation(int attacktype) { PlayAttackAnimation(true, attacktype); }
    // The direction is not shown: a copy plays the attack of the type only.
    void attackTo(const glm::vec3& /*direction*/, int attacktype) { PlayAttackAnimation(true, attacktype); }
    void updateAnimation(int attacktype) { PlayAttackAnimation(false, attacktype); }
    // Sent by name when the character dies on the host or offline: its saved
    // record goes (death is for good), the score counts the death and
    // credits the killer, and what it carried is left behind ("DropItem").
    virtual void OnThisThingDead();

    // Saved with the player record once items and vital needs exist.
    void SaveInventory() {}
    void SaveVitalNeeds() {}

protected:
    // Every kind's frame: the motor learns the id, the position goes out,
    // then the damage update.
    void UpdateFunction();
    // A capsule dropping faster than 20 m/s kills, whatever the team; read
    // from the motor's velocity, which a copy that does not drive has from the stream.
    void CheckFall();
    static constexpr float kFallKillSpeed = -20.f;  // m/s, downwards
    static constexpr int kFallDamage = 10000;
    virtual void PlayAttackAnimation(bool /*attacking*/, int /*attacktype*/) {}
    virtual void PlayMoveAnimation(float /*magnitude*/) {}
    // Whether this peer drives the character: offline always; networked, the
    // player it belongs to, or the peer whose channel it is when it is no one's.
    bool Drives() const;
    // A rotation a peer may send: finite and not zero.
    static bool IsRotation(const glm::quat& q);

private:
    void UpdatePosition();
    // Our own character drives itself; any other copy only shows.
    void ApplyOwnership();
    // Why a stroke from the wire is refused, or nullptr: its damage, its
    // origin, and on the host the striker's name and team.
    const char* StrokeRefusal(const glm::vec3& origin, int damage, const std::string& id,
                              const std::string& team) const;
    void ConeDamage(const glm::vec3& origin, const glm::vec3& direction, int damage, float distance, float dot,
                    const std::string& id, const std::string& team);
    void RayDamage(const glm::vec3& origin, const std::vector<glm::vec3>& direction, int damage, float distance,
                   int penetrate, const std::string& id, const std::string& team);
    static GameObject* LevelPalette();
    int appliedOwnership = -1;  // -1 before the first pass
};

}  // namespace dravik
