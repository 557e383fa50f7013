/*
 * Fills a palette cell with a block's tile and, on a press, passes the cell's block id to the
 * player's control script; the overlay's active state doubles as the lock.
 */
#include "building/cell_info.h"

#include "building/char_control.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_METHODS(CellInfo, Msg(&CellInfo::ButtonPress))

void CellInfo::Reflect(Reflector<CellInfo>& r) {
    r.Field("image", &CellInfo::image);
    r.Field("blockObj", &CellInfo::blockObj);
}

void CellInfo::SetImage(std::shared_ptr<Sprite> sp, bool block) {
    if (image && sp) {
        const glm::vec4 uv = sp->uv();
        image->texture = sp->texture;
        // Turns two corners into a corner and a size: (0.25, 0.5, 0.5, 0.75) becomes (0.25, 0.5,
        // 0.25, 0.25).
        image->uvRect = {uv.x, uv.y, uv.z - uv.x, uv.w - uv.y};
    }
    if (blockObj) blockObj->SetActive(block);
}

void CellInfo::ButtonPress() {
    if (blockObj && blockObj->activeSelf()) return;
    if (CharControl* control = CharControl::charControlScript.get()) control->ChangeBlockOnHand(IDblock);
}

}  // namespace dravik
