// game/menu_lists.h
//
// The two lists of the canvas menu: the levels to pick from (a row per
// level preset, 5 units apart) and the hosted games the master server
// lists (a row per host, no gap), each built from a row template.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/net/master_protocol.h"
#include "game/scene_manager.h"
#include "saves/character_creator_canvas.h"

#include <optional>
#include <string>

namespace dravik {

class Image;
class MainMenuManager;
class RawImage;
class RectTransform;
class Text;

class GUILevelPresetSelector : public Component {
    DRAVIK_COMPONENT(GUILevelPresetSelector, Component)
public:
    std::optional<LevelPreset> Level;
    Ref<RawImage> Icon;
    Ref<Text> Name;
    Ref<Text> Detail;

    static void Reflect(Reflector<GUILevelPresetSelector>& r);
    void Start() override;
    void Update() override;  // marks the row of the level the menu will start
    void Select();

private:
    Ref<MainMenuManager> menu;
    ChosenTint tint;
};

class GUILevelPresetsLoader : public Component {
    DRAVIK_COMPONENT(GUILevelPresetsLoader, Component)
public:
    Ref<GameObject> LevelPrefab;
    Ref<RectTransform> Canvas;

    static void Reflect(Reflector<GUILevelPresetsLoader>& r);
    void Start() override;
    void Draw();
};

// A host's row: its game name, then its addresses, each readable on its own
// ("World a  Desktop 10.0.0.1, 127.0.0.1").
std::string HostRowText(const HostData& host);

class GUIGameRoom : public Component {
    DRAVIK_COMPONENT(GUIGameRoom, Component)
public:
    Ref<Text> RoomName;
    HostData hostData;

    static void Reflect(Reflector<GUIGameRoom>& r);
    void JoinRoom();
};

class GUIGameRoomLoader : public Component {
    DRAVIK_COMPONENT(GUIGameRoomLoader, Component)
public:
    Ref<GameObject> GameRoomPrefab;
    Ref<RectTransform> Canvas;
    float TimeOut = 10.f;  // seconds
    float timeTemp = 0.f;

    static void Reflect(Reflector<GUIGameRoomLoader>& r);
    void OnEnable() override;
    void Refresh();
    void Draw();

private:
    Routine LoadList();
};

}  // namespace dravik
