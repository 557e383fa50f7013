#include "characters/living/character_living.h"

#include "characters/character_system.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"

#include <algorithm>
#include <string>

namespace dravik {

namespace {
// The requests travel under the names of the operations they ask for; the
// overload that takes the sender is the one the host runs.
namespace receivers {
constexpr bool (CharacterLiving::*Eating)(int, const NetworkMessageInfo&) = &CharacterLiving::Eating;
constexpr bool (CharacterLiving::*Drinking)(int, const NetworkMessageInfo&) = &CharacterLiving::Drinking;
}  // namespace receivers

constexpr glm::vec3 kStarvingDirection{0.f, 1.f, 0.f};
constexpr int kThirstDamage = 2;        // per second without water
constexpr int kHungerDamageHost = 2;    // per second without food, on the host
constexpr int kHungerDamageOffline = 1;
}  // namespace

// Food and water move only on the host: the mirrors come from the server,
// and only a character's own player may ask to eat or drink.
DRAVIK_METHODS(CharacterLiving,
    Rpc(receivers::Eating, Sender::Controller, RunsOn::Server),
    Rpc(receivers::Drinking, Sender::Controller, RunsOn::Server),
    Rpc(&CharacterLiving::eatUpdate, Sender::Server),
    Rpc(&CharacterLiving::drinkUpdate, Sender::Server));

void CharacterLiving::Reflect(Reflector<CharacterLiving>& r) {
    r.Field("Hungry", &CharacterLiving::Hungry);
    r.Field("HungryMax", &CharacterLiving::HungryMax);
    r.Field("Water", &CharacterLiving::Water);
    r.Field("WaterMax", &CharacterLiving::WaterMax);
}

DRAVIK_TYPE(LevelVitalNeeds)

bool LevelVitalNeeds::InLevel() {
    const auto* rule = Scene::FindObjectOfType<LevelVitalNeeds>();
    return !rule || rule->VitalNeeds;
}

void CharacterLiving::Start() {
    character = gameObject()->GetComponent<CharacterSystem>();
    networkViewer = gameObject()->GetComponent<NetworkView>();
    // Without needs in the level nothing runs down, so nothing starves either.
    if (!LevelVitalNeeds::InLevel()) return;
    StartRoutine(Every(kStomachPeriod, &CharacterLiving::stomachUpdate));
    StartRoutine(Every(kHungryPeriod, &CharacterLiving::hungryUpdate));
    StartRoutine(Every(kThirstPeriod, &CharacterLiving::thirstilyUpdate));
}

Routine CharacterLiving::Every(float period, void (CharacterLiving::*action)()) {
    co_await WaitSeconds{1.f};
    for (;;) {
        (this->*action)();
        co_await WaitSeconds{period};
    }
}

void CharacterLiving::Update() {
    Hungry = std::clamp(Hungry, 0, std::max(HungryMax, 0));
    Water = std::clamp(Water, 0, std::max(WaterMax, 0));
}

void CharacterLiving::stomachUpdate() {
    if (!character) return;
    // On a client the character's own call changes no health (the host's
    // does) but still plays the pain sound.
    if (Water <= 0) character->ApplyDamage(kThirstDamage, kStarvingDirection, character->ID, "");
    if (Hungry <= 0)
        character->ApplyDamage(Network::isServer() ? kHungerDamageHost : kHungerDamageOffline, kStarvingDirection,
                               character->ID, "");
}

void CharacterLiving::hungryUpdate() {
    if (!Network::isClient()) Eating(-1);
}

void CharacterLiving::thirstilyUpdate() {
    if (!Network::isClient()) Drinking(-1);
}

void CharacterLiving::Eating(int num) { Ask("Eating", num, Hungry, "eatUpdate"); }

void CharacterLiving::Drinking(int num) { Ask("Drinking", num, Water, "drinkUpdate"); }

bool CharacterLiving::Eating(int num, const NetworkMessageInfo& info) {
    return Requested("Eating", num, HungryMax, Hungry, "eatUpdate", info);
}

bool CharacterLiving::Drinking(int num, const NetworkMessageInfo& info) {
    return Requested("Drinking", num, WaterMax, Water, "drinkUpdate", info);
}

void CharacterLiving::Ask(std::string_view call, int num, int& value, std::string_view update) {
    if (Network::isClient()) {
        if (networkViewer) networkViewer->RPC(call, RpcTarget::Server, num);
        return;
    }
    Change(value, num, update);
}

bool CharacterLiving::Requested(std::string_view call, int num, int max, int& value, std::string_view update,
                                const NetworkMessageInfo& info) {
    if (num < 1 || num > max) return character ? character->Refuse(call, info, "amount") : false;
    Change(value, num, update);
    return true;
}

void CharacterLiving::Change(int& value, int num, std::string_view update) {
    value += num;
    if (Network::isServer() && networkViewer) networkViewer->RPC(update, RpcTarget::Others, value);
}

}  // namespace dravik
