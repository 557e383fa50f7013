/*
 * Hands the building mode's component classes to the engine's type registry from one explicit
 * list.
 */
#include "building/building_types.h"

#include "building/camera_events_sender.h"
#include "building/cell_info.h"
#include "building/char_control.h"
#include "building/collider_events_sender.h"
#include "building/debugger.h"
#include "building/event_hands.h"
#include "building/example_inventory.h"
#include "building/inventory_script.h"
#include "building/mouse_lock.h"
#include "building/mouse_look.h"
#include "building/my_ads.h"
#include "building/save_notice.h"
#include "building/spawn_hold.h"
#include "engine/core/type_info.h"

namespace dravik {

// Each call names its class as a template argument, so a component added here needs its header
// included above as well as its own line.
void RegisterBuildingTypes() {
    Types::Register<MouseLock>();
    Types::Register<CameraEventsSender>();
    Types::Register<ColliderEventsSender>();
    // Both event senders look this component up through its base, with GetComponent<VoxelEvents>,
    // so it must keep deriving from VoxelEvents to receive block events.
    Types::Register<CharControl>();
    Types::Register<MouseLook>();
    Types::Register<EventHands>();
    Types::Register<ExampleInventory>();
    Types::Register<Debugger>();
    Types::Register<InventoryScript>();
    Types::Register<CellInfo>();
    Types::Register<myAds>();
    Types::Register<SpawnHold>();
    Types::Register<SaveNotice>();
}

}  // namespace dravik
