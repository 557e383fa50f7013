/*
 * Once per frame the digit keys are turned into a block id, which goes into the shared HeldBlock
 * and, if the palette would list it, on to the CharControl that changes the hand. The show flag
 * links the two methods: Update toggles or clears it, and OnGUI draws only while it is set.
 * Without a CharControl the id is still stored.
 */
#include "building/example_inventory.h"

#include "building/char_control.h"
#include "building/inventory_script.h"
#include "building/play_state.h"
#include "engine/core/log.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/render/render_fields.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "world/engine.h"

namespace dravik {

DRAVIK_TYPE(ExampleInventory)

void ExampleInventory::Reflect(Reflector<ExampleInventory>& r) {
    r.Field("btn_Close", &ExampleInventory::btn_Close);
    r.Field("show", &ExampleInventory::show);
    r.Field("SelectedBlock", &ExampleInventory::SelectedBlock);
    r.Field("scrollPosition", &ExampleInventory::scrollPosition);
}

void ExampleInventory::Update() {
    if (Input::GetKeyDown(KeyCode::E) && PlayState::IsPlaying()) {
        show = !show;
        Cursor::visible = show;
    }
    // Comes after the toggle, so the window is closed in every paused frame.
    if (PlayState::IsPause()) show = false;
    for (int digit = 0; digit <= 9; ++digit) {
        // The digit is the block id, so Alpha0 + 3 selects block 3. If several digits go down in
        // one frame, the highest one with a voxel type wins, as it is written last.
        const auto key = static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + digit);
        if (!Input::GetKeyDown(key)) continue;
        const auto id = static_cast<BlockId>(digit);
        if (!Engine::GetVoxelType(id)) continue;
        HeldBlock = id;
        Log::Info("Held block is now:{}", id);
        // A desktop player picks with the digits too: the hand follows any
        // block the palette would list (not the empty block behind 0).
        if (CharControl* control = CharControl::charControlScript.get(); control && InventoryScript::Listed(id))
            control->ChangeBlockOnHand(id);
    }
}

void ExampleInventory::OnGUI() {
    if (!show) return;
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    GUI::Window(0, Rect{w * 0.05f, h * 0.05f, w * 0.9f, h * 0.9f}, [](int) {}, "Inventory");
    if (GUI::Button(Rect{w - 80.f, 0.f, 60.f, 60.f}, btn_Close)) show = false;
}

}  // namespace dravik
