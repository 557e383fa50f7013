#include "registry/dravik_manager.h"

#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "registry/dravik.h"

namespace dravik {

DRAVIK_TYPE(DravikManager)

void DravikManager::Reflect(Reflector<DravikManager>& r) { r.Field("GameKeyVersion", &DravikManager::GameKeyVersion); }

void DravikManager::Awake() {
    Dravik::Fill();
    Dravik::GameKeyVersion = GameKeyVersion;
}

// Services on objects later in the scene file were not awake yet.
void DravikManager::Start() { Dravik::Fill(); }

void RegisterRegistryTypes() { Types::Register<DravikManager>(); }

}  // namespace dravik
