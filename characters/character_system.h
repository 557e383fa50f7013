// characters/character_system.h
//
// Who a character is and whose it is: its character key on top of the
// identity, team and health of a damageable object, and the position its
// controlling peer streams to the others. A copy that is not ours is a puppet: its
// controller, camera, chunk loader and input are off and its body follows
// the stream.
#pragma once

#include "characters/combat/damage_manager.h"
#include "engine/net/net_codec.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <string>

namespace dravik {

class CharacterSystem : public DamageManager {
    DRAVIK_COMPONENT(CharacterSystem, DamageManager)
public:
    std::string CharacterKey;
    glm::vec3 Velocity{0.f};  // metres per second, as the controlling peer last moved

    // The save service parses a record text it was handed and applies it;
    // set by that service (a layer above this one).
    static inline std::function<void(CharacterSystem&, const std::string&)> applySaveText;

    static void Reflect(Reflector<CharacterSystem>& r);
    void Awake() override;
    void Update() override;

    void ReceivePlayerInfo(const std::string& id, const std::string& team, const std::string& characterKey,
                           const std::string& userName, const std::string& userID);
    void receivePlayerInfo(const std::string& id, const std::string& team, const std::string& characterKey,
                           const std::string& userName, const std::string& userID, const NetworkMessageInfo& info);
    bool UpdateTransform(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                         const NetworkMessageInfo& info);
    void ApplyData(const std::string& dataText, const NetworkMessageInfo& info);
    // Sent by name when the character dies on the host or offline: what it
    // carried is left behind ("DropItem", for whoever holds its items).
    virtual void OnThisThingDead();

    // Saved with the player record once items and vital needs exist.
    void SaveInventory() {}
    void SaveVitalNeeds() {}

private:
    void UpdatePosition();
    // Our own character drives itself; any other copy only shows.
    void ApplyOwnership();
    static GameObject* LevelPalette();
    int appliedOwnership = -1;  // -1 before the first pass
    glm::vec3 lastPosition{0.f};
};

}  // namespace dravik
