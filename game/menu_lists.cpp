/*
 * Fills the canvas menu's two lists by copying a row template once per entry and placing the
 * copies downwards. The level list is drawn once at start; its rows mark themselves by comparing
 * their level with the menu's SceneStart, and a picked row hands its level to the menu and goes
 * back a panel. The game list asks the game manager for a refresh, waits in a routine until that
 * ends or times out, and then draws the hosts that keep within the caps. A pressed host row gives
 * its record to the game client and opens the character panel.
 */
#include "game/menu_lists.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/ui/canvas.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/main_menu_manager.h"
#include "registry/dravik.h"
#include "registry/peer_text.h"

namespace dravik {

DRAVIK_METHODS(GUILevelPresetSelector, Msg(&GUILevelPresetSelector::Select));
DRAVIK_TYPE(GUILevelPresetsLoader)
DRAVIK_METHODS(GUIGameRoom, Msg(&GUIGameRoom::JoinRoom));
DRAVIK_METHODS(GUIGameRoomLoader, Msg(&GUIGameRoomLoader::Refresh));

namespace {

constexpr size_t kMaxGameName = 128;  // bytes, the master server's cap
constexpr size_t kMaxAddresses = 4;

// Runs before a list is filled again, so a redraw replaces the old rows instead of adding to them.
void ClearChildren(RectTransform& canvas) {
    for (Transform* child : canvas.transform()->children()) Scene::Destroy(child->gameObject());
}

// A row copied from its template under the list, at its place in it.
GameObject* AddRow(const GameObject& prefab, RectTransform& canvas, float y) {
    GameObject* row = Instantiate(&prefab, glm::vec3(0.f), glm::quat(1, 0, 0, 0), canvas.transform());
    // The y given is 0 for the first row and negative for those below. The scale is taken from the
    // template again once the copy has its new parent, so the row keeps the template's size.
    if (auto* rect = row->GetComponent<RectTransform>()) {
        rect->anchoredPosition = {5.f, y};
        row->transform()->SetLocalScale(prefab.transform()->localScale());
    }
    return row;
}

// A template without a RectTransform counts as 0 high: game rows would then share one place, and
// level rows would lie 5 apart.
float RowHeight(const GameObject& prefab) {
    const auto* rect = prefab.GetComponent<RectTransform>();
    return rect ? rect->sizeDelta.y : 0.f;
}

// Both caps are inclusive: a name of 128 bytes with 4 addresses is shown, one of 129 bytes is not.
// A record over a cap is left out whole rather than cut short, and the log gets its sizes, not its
// text.
bool ShowableHost(const HostData& host) {
    if (host.gameName.size() <= kMaxGameName && host.ip.size() <= kMaxAddresses) return true;
    Log::Warning("Game: a host record from the master server breaks a cap (name of {} bytes, {} addresses); not shown",
                 host.gameName.size(), host.ip.size());
    return false;
}

}  // namespace

// Also labels the rows of the immediate-mode host list. A host without addresses gives its name
// alone.
std::string HostRowText(const HostData& host) {
    std::string text = host.gameName;
    for (size_t i = 0; i < host.ip.size(); ++i) text += (i == 0 ? " " : ", ") + host.ip[i];
    return text;
}

void GUILevelPresetSelector::Reflect(Reflector<GUILevelPresetSelector>& r) {
    r.Field("Icon", &GUILevelPresetSelector::Icon);
    r.Field("Name", &GUILevelPresetSelector::Name);
    r.Field("Detail", &GUILevelPresetSelector::Detail);
}

void GUILevelPresetSelector::Start() {
    menu = Scene::FindObjectOfType<MainMenuManager>();
    // Relies on the loader having set Level right after copying the row; a row without one keeps
    // the template's picture and texts.
    if (!Level) return;
    if (Icon && Level->Icon) Icon->texture = Level->Icon;
    if (Name) Name->text = Level->LevelName;
    if (Detail) Detail->text = Level->Detail;
}

void GUILevelPresetSelector::Update() {
    // Compared every frame, so the mark follows SceneStart whoever changes it. Without a menu or a
    // level the row is unmarked.
    tint.Show(gameObject()->GetComponent<Image>(), menu && Level && menu->SceneStart == Level->SceneName);
}

void GUILevelPresetSelector::Select() {
    // Looked up again in case Start found no menu.
    if (!menu) menu = Scene::FindObjectOfType<MainMenuManager>();
    if (!menu || !Level) return;
    menu->LevelSelected(Level->SceneName);
    menu->OpenPreviousPanel();
}

void GUILevelPresetsLoader::Reflect(Reflector<GUILevelPresetsLoader>& r) {
    r.Field("LevelPrefab", &GUILevelPresetsLoader::LevelPrefab);
    r.Field("Canvas", &GUILevelPresetsLoader::Canvas);
}

void GUILevelPresetsLoader::Start() { Draw(); }

void GUILevelPresetsLoader::Draw() {
    if (!Canvas || !LevelPrefab || !Dravik::sceneManager) return;
    ClearChildren(*Canvas);
    const auto& presets = Dravik::sceneManager->LevelPresets;
    const float height = RowHeight(*LevelPrefab);
    for (size_t i = 0; i < presets.size(); ++i) {
        // With rows 40 high the step is 45, so three presets lie at 0, -45 and -90, and the canvas
        // becomes 135 high, the last gap included.
        GameObject* row = AddRow(*LevelPrefab, *Canvas, -static_cast<float>(i) * (height + 5.f));
        if (auto* selector = row->GetComponent<GUILevelPresetSelector>()) selector->Level = presets[i];
    }
    Canvas->sizeDelta.y = (height + 5.f) * static_cast<float>(presets.size());
}

void GUIGameRoom::Reflect(Reflector<GUIGameRoom>& r) { r.Field("RoomName", &GUIGameRoom::RoomName); }

void GUIGameRoom::JoinRoom() {
    if (!Dravik::gameClient) return;
    // The host is handed over before the panel changes, since the pages after it no longer know
    // which row was pressed.
    Dravik::gameClient->GameSelected(hostData);
    if (PanelsManager* panels = Scene::FindObjectOfType<PanelsManager>()) panels->OpenPanelByName("LoadCharacter");
}

void GUIGameRoomLoader::Reflect(Reflector<GUIGameRoomLoader>& r) {
    r.Field("GameRoomPrefab", &GUIGameRoomLoader::GameRoomPrefab);
    r.Field("Canvas", &GUIGameRoomLoader::Canvas);
    r.Field("TimeOut", &GUIGameRoomLoader::TimeOut);
}

void GUIGameRoomLoader::OnEnable() { Refresh(); }

void GUIGameRoomLoader::Refresh() {
    if (Dravik::gameManager) Dravik::gameManager->Refresh();
    StartRoutine(LoadList());
}

// Looks once at the end of each frame and draws as soon as the manager stops refreshing. On a
// timeout it only sets a flag, and the next frame draws whatever list there is: started at 30
// seconds with a TimeOut of 10, the first frame past 40 sets it.
Routine GUIGameRoomLoader::LoadList() {
    timeTemp = Time::time();
    bool timedOut = false;
    if (!Dravik::gameManager) co_return;
    for (;;) {
        co_await EndOfFrame{};
        // The manager can go away between frames, so it is tested again after each wait.
        if (!Dravik::gameManager) co_return;
        if (!Dravik::gameManager->IsRefreshing || timedOut) {
            timeTemp = Time::time();
            Draw();
            co_return;
        }
        if (Time::time() > timeTemp + TimeOut) timedOut = true;
    }
}

void GUIGameRoomLoader::Draw() {
    GameManager* gm = Dravik::gameManager.get();
    // Without a list the old rows stay; a list that is present but empty clears them.
    if (!gm || !Canvas || !GameRoomPrefab || !gm->gameList) return;
    ClearChildren(*Canvas);
    const float height = RowHeight(*GameRoomPrefab);
    // Counts drawn rows rather than hosts, so a skipped record leaves no hole and adds no height.
    int shown = 0;
    for (const HostData& host : *gm->gameList) {
        if (!ShowableHost(host)) continue;
        GameObject* row = AddRow(*GameRoomPrefab, *Canvas, -static_cast<float>(shown) * height);
        ++shown;
        auto* room = row->GetComponent<GUIGameRoom>();
        if (!room || !room->RoomName) continue;
        // The name comes from another machine; with rich text off, markup in it is shown as plain
        // letters.
        room->RoomName->richText = false;
        room->RoomName->text = HostRowText(host);
        // The row keeps its own copy, so it still holds its host after a refresh replaces the
        // list.
        room->hostData = host;
    }
    Canvas->sizeDelta.y = height * static_cast<float>(shown);
}

}  // namespace dravik
