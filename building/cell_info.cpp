#include "building/cell_info.h"

#include "building/char_control.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_METHODS(CellInfo, Msg(&CellInfo::ButtonPress))

void CellInfo::Reflect(Reflector<CellInfo>& r) { r.Field("blockObj", &CellInfo::blockObj); }

void CellInfo::SetImage(std::shared_ptr<Sprite> sp, bool block) {
    image = std::move(sp);
    if (blockObj) blockObj->SetActive(block);
}

void CellInfo::ButtonPress() {
    if (blockObj && blockObj->activeSelf()) return;
    if (CharControl* control = CharControl::charControlScript.get()) control->ChangeBlockOnHand(IDblock);
}

}  // namespace dravik
