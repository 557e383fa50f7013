/*
 * Describes an item, shares its units and counter between peers and draws its pickup prompt. The
 * owner of a networked item sends both numbers from Start, and GetData checks and stores them on
 * the receiving side. The prompt hangs on one flag: GetInfo raises ShowInfo, OnGUI reads it and
 * FixedUpdate lowers it.
 */
#include "items/item_data.h"

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/rate_limited_log.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "items/item_equipment.h"

namespace dravik {

DRAVIK_METHODS(ItemData, Msg(&ItemData::GetInfo), Rpc(&ItemData::GetData, Sender::Server));
DRAVIK_TYPE(LinkActive)
DRAVIK_TYPE(ItemPickup)
DRAVIK_TYPE(StickerEffect)
DRAVIK_TYPE(WeaponEffect)

void ItemData::Reflect(Reflector<ItemData>& r) {
    r.Field("ImageSprite", &ItemData::ImageSprite);
    r.Field("ItemName", &ItemData::ItemName);
    r.Field("Description", &ItemData::Description);
    r.Field("Price", &ItemData::Price);
    r.Field("Stack", &ItemData::Stack);
    r.Field("ItemFPS", &ItemData::ItemFPS);
    r.Field("ItemEquip", &ItemData::ItemEquip);
    r.Field("Quantity", &ItemData::Quantity);
    r.Field("NumTag", &ItemData::NumTag);
    r.Field("SoundPickup", &ItemData::SoundPickup);
    r.Field("ItemID", &ItemData::ItemID);  // the registry sets it; copies carry it
}

void ItemData::Awake() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

void ItemData::Start() {
    // Only the owner sends, or each copy would announce its own values. NumTag goes before
    // Quantity, as in GetData's parameters; both are ints, so the types would not reveal a swap.
    if (Network::isNetworked() && networkViewer && networkViewer->isMine())
        networkViewer->RPC("GetData", RpcTarget::OthersBuffered, NumTag, Quantity);
}

bool ItemData::GetData(int numtag, int quantity, const NetworkMessageInfo& info) {
    std::string_view field;
    // Quantity is tested first, so when both are out of range the log names only that one. An
    // empty field means both passed.
    if (quantity < 1 || quantity > kMaxQuantity) field = "quantity";
    else if (numtag < -1 || numtag > kMaxNumTag) field = "numtag";
    if (!field.empty()) {
        // One line per sender a second, however fast the calls come.
        static RateLimitedLog refusals;
        refusals.Warning(Format("GetData/{}", info.sender.id),
                         Format("Items: refused GetData from player {}: {} {} out of range", info.sender.id,
                                std::string(field), field == "quantity" ? quantity : numtag));
        return false;
    }
    Quantity = quantity;
    NumTag = numtag;
    return true;
}

void ItemData::OnGUI() {
    const Camera* camera = ShowInfo ? Camera::main() : nullptr;
    if (!camera) return;
    const glm::vec3 at = camera->WorldToScreenPoint(transform()->position());
    // A copy of the skin's style, so that centring the prompt leaves other labels alone.
    GUIStyle centred = GUI::CurrentSkin().label;
    centred.alignment = TextAnchor::MiddleCenter;
    // The screen point counts y from the bottom and the GUI from the top: at a height of 1080, y
    // 300 becomes 780.
    GUI::Label({at.x, static_cast<float>(Screen::height()) - at.y, kPromptWidth, kPromptHeight}, PickupPrompt(), &centred);
}

std::string ItemData::PickupPrompt() const {
    return "Press F to Pickup\n" + ItemName + " x " + std::to_string(Quantity);
}

void ItemDataPackage::Reflect(Reflector<ItemDataPackage, ItemDataPackage>& r) {
    r.Field("item", &ItemDataPackage::item);
    r.Field("Num", &ItemDataPackage::Num);
}

void LinkActive::Reflect(Reflector<LinkActive>& r) { r.Field("Link", &LinkActive::Link); }

}  // namespace dravik
