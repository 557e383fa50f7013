/*
 * Builds the palette from the global block table and carries out its buttons. Listed decides which
 * ids appear, and Fill walks the table with it, replaces the old rows and sizes the list to the
 * new ones. The atlas comes from the player's CharControl and the number of open cells from the
 * preference store. Both ways to the menu go through LeaveForMenu, which closes the palette and
 * lifts the pause before the level changes.
 */
#include "building/inventory_script.h"

#include "building/cell_info.h"
#include "building/char_control.h"
#include "building/mouse_look.h"
#include "building/my_ads.h"
#include "building/play_state.h"
#include "building/save_notice.h"
#include "engine/ads/advertising.h"
#include "engine/core/fields.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/render/screen.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "world/engine.h"
#include "world/voxel.h"

#include <limits>
#include <vector>

namespace dravik {

DRAVIK_METHODS(InventoryScript, Msg(&InventoryScript::SaveGame), Msg(&InventoryScript::MainMenu),
               Msg(&InventoryScript::MoreGames), Msg(&InventoryScript::DeleteWorld), Msg(&InventoryScript::Reward))

void InventoryScript::Reflect(Reflector<InventoryScript>& r) {
    r.Field("cellPref", &InventoryScript::cellPref);
    r.Field("panelPref", &InventoryScript::panelPref);
    r.Field("cellCountX", &InventoryScript::cellCountX);
    r.Field("cellCountY", &InventoryScript::cellCountY);
    r.Field("InvList", &InventoryScript::InvList);
}

// The range is tested before the table is indexed, and a slot may be null or lack a Voxel. A true
// result promises at least one entry in VTexture, which Fill relies on when it reads VTexture[0].
bool InventoryScript::Listed(BlockId id) {
    if (id == kEmptyBlock || id >= Engine::Blocks.size()) return false;
    const GameObject* entry = Engine::Blocks.entries[id].get();
    const Voxel* type = entry ? entry->GetComponent<Voxel>() : nullptr;
    return type && !type->VTexture.empty();
}

BlockId InventoryScript::FirstListed() {
    for (size_t id = 1; id < Engine::Blocks.size(); ++id)
        if (Listed(static_cast<BlockId>(id))) return static_cast<BlockId>(id);
    return kEmptyBlock;
}

Routine InventoryScript::ChangeInventory() {
    Fill();
    co_await NextFrame{};
}

void InventoryScript::Fill() {
    if (!InvList || !panelPref || !cellPref) return;
    // A zero would become a division by zero in the row count below, and no cell would fit in a
    // row.
    if (cellCountX < 1) {
        Log::Warning("Kubrel: InventoryScript.cellCountX is {}; the palette needs at least one cell per row.",
                     cellCountX);
        return;
    }
    // The children are copied first, so destroying rows cannot disturb the list being walked.
    const std::vector<Transform*> old = InvList->transform()->children();
    for (Transform* row : old) Scene::Destroy(row->gameObject());

    const CharControl* control = CharControl::charControlScript.get();
    const TexturePtr atlas = control ? control->texture : nullptr;
    // Cells are earned by watching adverts; where none can be shown, all are open.
    const int unlocked = Advertising::available() ? PlayerPrefs::GetInt(myAds::kUnlockKey, myAds::kFirstUnlocked)
                                                  : std::numeric_limits<int>::max();
    const size_t types = Engine::Blocks.size();
    int listed = 0;
    size_t id = 1;  // the empty block is never listed
    // id runs on across the rows while x moves only for a listed type, so gaps take up no cell.
    // With 4 cells per row and ids 1, 2, 4, 5 and 6 listed, the first row holds 1, 2, 4, 5 and the
    // second holds 6. Types that do not fit in cellCountY rows are left out.
    for (int y = 0; y < cellCountY && id < types; ++y) {
        GameObject* row = Instantiate(panelPref.get(), InvList->transform());
        for (int x = 0; x < cellCountX && id < types; ++id) {
            if (!Listed(static_cast<BlockId>(id))) continue;
            const Voxel* type = Engine::Blocks.entries[id]->GetComponent<Voxel>();
            GameObject* cell = Instantiate(cellPref.get(), row->transform());
            if (auto* info = cell->GetComponent<CellInfo>()) {
                const glm::vec2 tile = type->VTexture[0];
                const Rect r{kTilePixels * tile.x, kTilePixels * tile.y, kTilePixels, kTilePixels};
                // With 3 unlocked, the cells numbered 0 to 2 pass false and those from 3 on pass
                // true. Without an atlas a cell has no sprite but still receives its block id.
                info->SetImage(atlas ? Sprite::Create(atlas, r, {0.f, 0.f}) : nullptr, listed >= unlocked);
                info->IDblock = type->GetID();
            }
            ++x;
            ++listed;
        }
    }
    // Rounds up: with id at 10 and 4 cells per row, (10 + 3) / 4 gives 3 rows.
    const size_t rows = (id + static_cast<size_t>(cellCountX) - 1) / static_cast<size_t>(cellCountX);
    if (auto* rect = InvList->GetComponent<RectTransform>())
        rect->sizeDelta = {static_cast<float>(cellCountX) * kCellWidth, static_cast<float>(rows) * kRowHeight};
}

void InventoryScript::OnGUI() {
    MouseLook::SensitivityRow({static_cast<float>(Screen::width()) - 300.f, 40.f, 260.f, 40.f});
}

// The button says whether the world was saved, so it saves at once rather
// than spread over frames; the open palette has paused the game anyway.
void InventoryScript::SaveGame() { SaveNotice::SaveNowAndTell(); }

// The menu must not inherit the frozen clock of an open palette.
void InventoryScript::LeaveForMenu() {
    if (CharControl* control = CharControl::charControlScript.get()) control->setActiveInventory(false);
    PlayState::SetPause(false);
    // Leave returns false when no leaver is connected, and then level 0 is loaded directly.
    if (!PlayState::Leave()) Level::Load(0);
}

void InventoryScript::MainMenu() { LeaveForMenu(); }

void InventoryScript::MoreGames() { Advertising::ShowMoreApps(myAds::kPlacement); }

void InventoryScript::DeleteWorld() {
    Engine::NewWorldName();
    LeaveForMenu();
}

// This only asks for the video. The unlock count grows later, in myAds::onRewardedVideoFinished,
// and cells already built keep their state until the next Fill reads the new count.
void InventoryScript::Reward() {
    myAds::showAdUnblock();
    if (CharControl* control = CharControl::charControlScript.get()) control->setActiveInventory(false);
}

}  // namespace dravik
