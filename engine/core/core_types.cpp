/*
 * Puts Transform, the one component type registered here, into the Types registry.
 */
#include "engine/core/core_types.h"

#include "engine/core/transform.h"
#include "engine/core/type_info.h"

namespace dravik {
void RegisterCoreTypes() { Types::Register<Transform>(); }
}  // namespace dravik
