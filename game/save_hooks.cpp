/*
 * Fills the static hooks of the save store and the character system with functions that reach the
 * game manager, characters, skins and menu. ReadCharacter copies a live character into a plain
 * state, and ApplyCharacter writes such a state back. The hooks are shared by the whole program,
 * so a second connect replaces the first. They look up the current PlayerSave or style manager
 * when called, not when connected.
 */
#include "game/save_hooks.h"

#include "characters/character_system.h"
#include "characters/living/character_living.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "game/game_manager.h"
#include "game/panels_manager.h"
#include "registry/dravik.h"
#include "game/style_manager.h"
#include "saves/player_save.h"
#include "saves/save_links.h"

namespace dravik {

namespace {

bool ReadCharacter(const Component& component, SavedCharacterState& out) {
    const auto* c = dynamic_cast<const CharacterSystem*>(&component);
    // Another kind of component leaves the state untouched and reports false.
    if (!c) return false;
    out.ID = c->ID;
    out.CharacterKey = c->CharacterKey;
    out.Position = c->transform()->position();
    out.HP = c->HP;
    out.HPmax = c->HPmax;
    if (const auto* needs = c->gameObject()->GetComponent<CharacterLiving>()) {
        // The flag is only set here, not cleared, so a state that is used again keeps its earlier
        // value.
        out.HasVitalNeeds = true;
        out.Hungry = needs->Hungry;
        out.HungryMax = needs->HungryMax;
        out.Water = needs->Water;
        out.WaterMax = needs->WaterMax;
    }
    return true;
}

// The inventory lands here once characters carry one.
void ApplyCharacter(Component& component, const SavedCharacterState& state, const CharacterApply& how) {
    auto* c = dynamic_cast<CharacterSystem*>(&component);
    if (!c) return;
    // HPmax, ID and CharacterKey are not written back; the character keeps its own.
    c->HP = state.HP;
    if (how.Move) c->transform()->SetPosition(state.Position);
    if (state.HasVitalNeeds) {
        if (auto* needs = c->gameObject()->GetComponent<CharacterLiving>()) {
            needs->Hungry = state.Hungry;
            needs->Water = state.Water;
        }
    }
    // The host tells the other peers the health it has just set.
    c->InitializeData();
}

// The creator's way to the menu's pages; it needs no game manager.
void OpenMenuPanel(std::string_view name) {
    if (auto* menu = Scene::FindObjectOfType<PanelsManager>()) menu->OpenPanelByName(std::string(name));
}

}  // namespace

void ConnectSaveLinks(GameManager& manager) {
    Ref<GameManager> ref(&manager);
    SaveLinks::GameManager = [ref]() -> GameIdentity {
        // The manager is fetched anew at each call, and a null one gives an empty identity. The
        // identity holds pointers into the manager's own fields, so writing through them changes
        // the manager.
        GameManager* gm = ref.get();
        return gm ? GameIdentity{&gm->UserID, &gm->UserName, &gm->CharacterKey} : GameIdentity{};
    };
    SaveLinks::ReadCharacter = ReadCharacter;
    SaveLinks::ApplyCharacter = ApplyCharacter;
    SaveLinks::DefaultSkin = []() -> const GUISkin* {
        return Dravik::styleManager ? Dravik::styleManager->GetSkin(0) : nullptr;
    };
    SaveLinks::OpenPanel = OpenMenuPanel;
    CharacterSystem::applySaveText = [](CharacterSystem& character, const std::string& text) {
        if (PlayerSave* save = PlayerSave::Current()) save->ReceiveDataAndApply(text, &character);
    };
    // A character that dies is gone for good: its record is blanked.
    CharacterSystem::deathLinks.DeleteSave = [](const std::string& userID, const std::string& characterKey,
                                                const std::string& userName) {
        if (PlayerSave* save = PlayerSave::Current()) save->DeleteSave(userID, characterKey, userName);
    };
}

void DisconnectSaveLinks() {
    SaveLinks::GameManager = {};
    SaveLinks::ReadCharacter = {};
    SaveLinks::ApplyCharacter = {};
    SaveLinks::DefaultSkin = {};
    // This hook is set again, not emptied: it finds the PanelsManager in the scene at each call
    // and so does not depend on the manager being disconnected.
    SaveLinks::OpenPanel = OpenMenuPanel;
    CharacterSystem::applySaveText = {};
    CharacterSystem::deathLinks.DeleteSave = {};
}

}  // namespace dravik
