// characters/combat/damage_manager.h
//
// Anything that can be hurt and killed: health, team and identity, the team
// rule every hit goes through, death on the peer that decides it, and the
// dead body every peer leaves where the object was. Only the host (or the
// device itself offline) changes health; the others mirror it through
// `applyDamage` and `updateData`, which only the server may send.
#pragma once

#include "characters/combat/damage_package.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"

#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class AudioSource;
class NetworkView;

class DamageManager : public Component {
    DRAVIK_COMPONENT(DamageManager, Component)
public:
    int HP = 100;
    int HPmax = 100;
    int Armor = 0;  // only capped; it never lowers damage
    int Armormax = 100;
    Ref<GameObject> DeadReplacement;    // template of the body left at death; none leaves nothing
    float DeadReplaceLifeTime = 180.f;  // seconds
    bool isAlive = true;
    std::vector<AudioClipPtr> SoundPain;  // one plays at random on every damage call
    Ref<AudioSource> Audiosource;
    bool dieByLifeTime = false;  // an expired creature: its body lasts 3 s
    bool spectreThis = false;    // the spectator camera follows this object's body
    std::string Team;            // "" is no team: hurt by everyone, and hurts everyone
    std::string ID;
    std::string UserID;
    std::string UserName;
    std::string LastHitByID;
    bool IsMine = false;  // the local player's own, recomputed every frame
    Ref<NetworkView> networkViewer;
    bool initialized = false;  // only an initialised object's health is broadcast every frame
    glm::vec3 directionHit{0.f};
    bool isQuitting = false;

    // Points the scene's spectator camera at a dead body; filled by the
    // game layer, which owns that camera. Unset, nothing follows the body.
    static inline std::function<void(GameObject& body)> lookAfterDead;

    static void Reflect(Reflector<DamageManager>& r);
    void Awake() override;
    void Start() override;
    void Update() override { DamageUpdate(); }
    void OnDestroy() override;
    void OnApplicationQuit() override { isQuitting = true; }

    // ---- damage ----
    // The one entry every hit goes through. On a client it only plays the
    // pain sound: the host's call (and its `applyDamage`) is what counts.
    void ApplyDamage(int damage, const glm::vec3& direction, const std::string& attackerID, const std::string& team);
    void DirectDamage(const DamagePackage& pack);
    // A controlling client's heal (its food), run on the host: 1 to HPmax,
    // anything else is refused.
    bool ServerHeal(int amount, const NetworkMessageInfo& info);
    // The team rule: "" on either side always applies.
    static bool Hurts(const std::string& targetTeam, const std::string& attackerTeam) {
        return attackerTeam.empty() || targetTeam != attackerTeam;
    }

    // ---- per frame and state ----
    // Caps health, decides death on the host or offline, broadcasts state
    // from the host, and refreshes `IsMine`. Subclasses call it from their own frame step.
    void DamageUpdate();
    void UpdateData();
    void InitializeData();
    // On the host: a peer that joins learns this object's health now, not
    // only at its next hit (a copy is made at its template's health).
    void OnPlayerConnected(NetworkPlayer player);

    // ---- remote calls (the server only sends them) ----
    void applyDamage(int damage, const glm::vec3& direction, const std::string& attackerID, const std::string& team);
    void updateData(const std::string& id, const std::string& team, int hp);
    void initializeData(int hp);
    // Writes the one line a refused game call leaves and returns false, for
    // a handler to return: "Damage: refused <call> from player <n> on '<object>': <reason>".
    bool Refuse(std::string_view call, const NetworkMessageInfo& info, std::string_view reason) const;

protected:
    static bool Networked();
    static bool Authority();  // the host, or the device itself offline
    void RefreshIsMine();
    // One clip of the list, at random, on the object's sound source; nothing without either.
    void PlayOneOf(const std::vector<AudioClipPtr>& clips);

private:
    void OnDead();
    void PlayPain();
    void LeaveBody();
    void CopyTransformsRecurse(const Transform& source, GameObject& target) const;
};

}  // namespace dravik
