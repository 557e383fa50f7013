// characters/living/character_living.h
//
// Hunger and thirst of a character. Food and water run down on timers of
// the scaled clock, and an empty stomach or a dry throat costs health every
// second. Only the host (or the device itself offline) lowers or raises
// them; clients ask the host to eat and drink and mirror what it sends back.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "engine/net/net_codec.h"

#include <string_view>

namespace dravik {

class CharacterSystem;
class NetworkView;

// A level's word on food and water: a building level has none, and its
// characters' needs never run down. A level without one has them.
class LevelVitalNeeds : public Component {
    DRAVIK_COMPONENT(LevelVitalNeeds, Component)
public:
    bool VitalNeeds = true;

    static void Reflect(Reflector<LevelVitalNeeds>& r) { r.Field("VitalNeeds", &LevelVitalNeeds::VitalNeeds); }
    // What the running level says.
    static bool InLevel();
};

class CharacterLiving : public Component {
    DRAVIK_COMPONENT(CharacterLiving, Component)
public:
    int Hungry = 100;  // food: 100 is full, 0 is starving
    int HungryMax = 100;
    int Water = 100;
    int WaterMax = 100;
    Ref<CharacterSystem> character;
    Ref<NetworkView> networkViewer;

    static constexpr float kStomachPeriod = 1.f;   // seconds between starvation checks
    static constexpr float kHungryPeriod = 15.f;   // seconds per point of food lost
    static constexpr float kThirstPeriod = 10.f;   // seconds per point of water lost

    static void Reflect(Reflector<CharacterLiving>& r);
    void Start() override;
    void Update() override;

    // Item use and the timers: positive amounts eat, negative ones starve.
    // A client only asks the host, which applies it and tells everyone.
    void Eating(int num);
    void Drinking(int num);
    // The host's handlers of a controlling client's request: an amount from
    // 1 to the maximum, anything else is refused (a client never starves anyone).
    bool Eating(int num, const NetworkMessageInfo& info);
    bool Drinking(int num, const NetworkMessageInfo& info);
    // The host's values, mirrored on the other peers.
    void eatUpdate(int num) { Hungry = num; }
    void drinkUpdate(int num) { Water = num; }

    // Timer entries.
    void stomachUpdate();
    void hungryUpdate();
    void thirstilyUpdate();

private:
    Routine Every(float period, void (CharacterLiving::*action)());
    // One need changed where it is decided, and the new value sent to the others.
    void Change(int& value, int num, std::string_view update);
    void Ask(std::string_view call, int num, int& value, std::string_view update);
    bool Requested(std::string_view call, int num, int max, int& value, std::string_view update,
                   const NetworkMessageInfo& info);
};

}  // namespace dravik
