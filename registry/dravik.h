// registry/dravik.h
//
// The static registry of the game-wide services on the manager object. Each
// member names the one active instance of its class in the scene, or
// nothing; the classes are only declared here, so a layer below the game
// flow can hold the registry without including (or linking) their headers.
// A caller that uses a member includes that class's own header.
#pragma once

#include "engine/core/component.h"
#include "registry/game_flow.h"

#include <string>
#include <string_view>

namespace dravik {

class GameManager;
class GameServer;
class GameClient;
class CharacterManager;
class ItemManager;
class ItemCrafterManager;
class PlayerManager;
class PlayersManager;
class PlayerSave;
class ScoreManager;
class SceneSave;
class ChatLog;
class StyleManager;
class Popup;
class SceneManager;

// A reference to a service whose class may be incomplete where the registry
// is included; reading it needs the class's header at that point.
template <typename T>
class Service {
public:
    T* get() const { return static_cast<T*>(ref.get()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return static_cast<bool>(ref); }
    Component* component() const { return ref.get(); }
    void Set(Component* c) { ref = c; }

private:
    Ref<Component> ref;
};

class Dravik {
public:
    static inline Service<GameManager> gameManager;
    static inline Service<GameServer> gameServer;
    static inline Service<GameClient> gameClient;
    static inline Service<CharacterManager> characterManager;
    static inline Service<ItemManager> itemManager;
    static inline Service<ItemCrafterManager> itemCraftManager;
    static inline Service<PlayerManager> playerManager;
    static inline Service<PlayersManager> playersManager;
    static inline Service<PlayerSave> playerSave;
    static inline Service<ScoreManager> scoreManager;
    static inline Service<SceneSave> sceneSave;
    static inline Service<ChatLog> chatLog;
    static inline Service<StyleManager> styleManager;
    static inline Service<Popup> popup;
    static inline Service<SceneManager> sceneManager;
    // The build's game key; empty until a DravikManager sets it.
    static inline std::string GameKeyVersion;

    // Every member, in the order above, from the active instances of the
    // loaded scene, found by class name (a class not built yet stays empty).
    static void Fill();
    static void Clear();  // every member and the key (tests)

    // The game manager through the face the lower layers use; none when the
    // scene has no game manager.
    static GameFlow* flow();
};

}  // namespace dravik
