// characters/character_system.h
//
// Who a character is and whose it is: its player id, team, character key,
// name and user id, the health it shows, and the position its controlling
// peer streams to the others. A copy that is not ours is a puppet: its
// controller, camera, chunk loader and input are off and its body follows
// the stream.
#pragma once

#include "engine/core/component.h"
#include "engine/net/net_codec.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <string>

namespace dravik {

class NetworkView;

class CharacterSystem : public Component {
    DRAVIK_COMPONENT(CharacterSystem, Component)
public:
    std::string ID;
    std::string Team;
    std::string CharacterKey;
    std::string UserName;
    std::string UserID;
    bool IsMine = false;
    bool spectreThis = false;
    int HP = 100;
    int HPmax = 100;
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

    // Saved with the player record once items and vital needs exist.
    void SaveInventory() {}
    void SaveVitalNeeds() {}

private:
    void UpdatePosition();
    // Our own character drives itself; any other copy only shows.
    void ApplyOwnership();
    static GameObject* LevelPalette();
    Ref<NetworkView> view;
    int appliedOwnership = -1;  // -1 before the first pass
    glm::vec3 lastPosition{0.f};
};

}  // namespace dravik
