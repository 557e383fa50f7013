/*
 * Fills the engine's type table for the whole game in a single call. Groups that have their own
 * registering function are called first, and the remaining components are then entered one by one.
 * The call has to come before a scene that names one of these types is loaded. A new game-flow
 * component needs its own line in the list.
 */
#include "game/game_types.h"

#include "characters/characters_types.h"
#include "engine/core/type_info.h"
#include "game/connection_panel.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_menu.h"
#include "game/game_server.h"
#include "game/game_state.h"
#include "game/host_spawner.h"
#include "game/main_menu_manager.h"
#include "game/mainmenu.h"
#include "game/menu_lists.h"
#include "game/menu_manager.h"
#include "game/panels_manager.h"
#include "game/player_manager.h"
#include "game/player_spawner.h"
#include "game/player_view.h"
#include "game/player_walker.h"
#include "game/players_manager.h"
#include "game/popup.h"
#include "registry/dravik_manager.h"
#include "game/scene_manager.h"
#include "game/spectator_camera.h"
#include "game/standalone_player.h"
#include "game/style_manager.h"
#include "items/items_types.h"

namespace dravik {

void RegisterGameTypes() {
    // These three keep their own lists, so a new character or item type is added there and not
    // below.
    RegisterRegistryTypes();
    RegisterCharacterTypes();
    RegisterItemTypes();
    Types::Register<GameState>();
    Types::Register<GameManager>();
    Types::Register<GameServer>();
    Types::Register<GameClient>();
    Types::Register<PlayersManager>();
    Types::Register<PlayerManager>();
    Types::Register<PlayerSpawner>();
    Types::Register<PlayerView>();
    Types::Register<PlayerWalker>();
    Types::Register<SpectreCamera>();
    Types::Register<StyleManager>();
    Types::Register<Popup>();
    Types::Register<PopUpInfo>();
    Types::Register<SceneManager>();
    Types::Register<PanelInstance>();
    Types::Register<PanelsManager>();
    Types::Register<MainMenuManager>();
    Types::Register<NextScene>();
    Types::Register<GUILevelPresetSelector>();
    Types::Register<GUILevelPresetsLoader>();
    Types::Register<GUIGameRoom>();
    Types::Register<GUIGameRoomLoader>();
    Types::Register<ConnectionInfo>();
    Types::Register<ConnectingEvent>();
    Types::Register<Mainmenu>();
    Types::Register<GameMenu>();
    // Shares a header with GameMenu but is a separate component, so it needs its own entry.
    Types::Register<GameMenuCanvas>();
    Types::Register<MenuManager>();
    Types::Register<FadeComponent>();
    Types::Register<StandalonePlayer>();
    // HostSpawn, the element type of this component's list, has no entry because it is plain data
    // and not a component.
    Types::Register<HostSpawner>();
}

}  // namespace dravik
