// building/inventory_script.h
//
// The block palette screen. Each opening rebuilds it: one cell per block type
// that has a tile, in rows, the first "unblock" cells usable and the rest
// locked (all usable where no advert can be shown). Its buttons save the
// world, leave for the menu, start a new world, open the page of more games
// and offer a rewarded video for more cells.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "world/index.h"

namespace dravik {

class InventoryScript : public Component {
    DRAVIK_COMPONENT(InventoryScript, Component)
public:
    Ref<GameObject> cellPref;   // one cell: a CellInfo and a button bound to ButtonPress
    Ref<GameObject> panelPref;  // one row
    int cellCountX = 0;         // cells per row
    int cellCountY = 0;         // rows at most
    Ref<GameObject> InvList;    // receives the rows; its rectangle is sized to them

    static constexpr float kCellWidth = 86.f;
    static constexpr float kRowHeight = 40.f;
    static constexpr int kTilePixels = 32;  // atlas tiles, counted from the lower left

    static void Reflect(Reflector<InventoryScript>& r);

    // Whether the block table lists `id` in the palette (a type with a tile;
    // never the empty block), and the first one it lists (0 when none).
    static bool Listed(BlockId id);
    static BlockId FirstListed();

    Routine ChangeInventory();
    // The palette is the building scenes' pause screen, so it carries the
    // mouse sensitivity too (top right, clear of the cells and buttons).
    void OnGUI() override;

    void SaveGame();
    void MainMenu();
    void MoreGames();
    void DeleteWorld();
    void Reward();

private:
    void Fill();
    static void LeaveForMenu();
};

}  // namespace dravik
