/*
 * Looks up the game-wide services by class name and stores them in the registry's static members.
 * Fill and Clear share the list in ForEachMember, so a member added there is handled by both. A
 * repeated Fill overwrites each member, leaving it empty when no active instance is found.
 */
#include "registry/dravik.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

namespace dravik {

namespace {

// The first match in the order of AllComponents wins; IsA also accepts an instance of a derived
// class.
Component* FindActive(std::string_view typeName) {
    const TypeInfo* type = Types::Find(typeName);
    if (!type) return nullptr;
    for (Component* c : Scene::AllComponents())
        if (c && !c->IsDestroyPending() && c->gameObject()->activeInHierarchy() && c->GetType().IsA(*type)) return c;
    return nullptr;
}

// One list of the members and their class names, for filling and clearing.
template <typename Fn>
void ForEachMember(Fn&& fn) {
    fn(Dravik::gameManager, "GameManager");
    fn(Dravik::gameServer, "GameServer");
    fn(Dravik::gameClient, "GameClient");
    fn(Dravik::characterManager, "CharacterManager");
    fn(Dravik::itemManager, "ItemManager");
    fn(Dravik::itemCraftManager, "ItemCrafterManager");
    fn(Dravik::playerManager, "PlayerManager");
    fn(Dravik::playersManager, "PlayersManager");
    fn(Dravik::playerSave, "PlayerSave");
    fn(Dravik::scoreManager, "ScoreManager");
    fn(Dravik::sceneSave, "SceneSave");
    fn(Dravik::chatLog, "ChatLog");
    fn(Dravik::styleManager, "StyleManager");
    fn(Dravik::popup, "Popup");
    fn(Dravik::sceneManager, "SceneManager");
}

}  // namespace

void Dravik::Fill() {
    ForEachMember([](auto& member, std::string_view typeName) { member.Set(FindActive(typeName)); });
}

void Dravik::Clear() {
    ForEachMember([](auto& member, std::string_view) { member.Set(nullptr); });
    GameKeyVersion.clear();
}

// GameManager is only declared here, so the cast from Component is resolved at run time; an empty
// member gives null.
GameFlow* Dravik::flow() { return dynamic_cast<GameFlow*>(gameManager.component()); }

}  // namespace dravik
