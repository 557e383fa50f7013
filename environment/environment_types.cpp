/*
 * Hands this library's component classes to the engine's type registry in one function, so
 * start-up code needs a single call. A new component of this library needs its own line there, and
 * its header included.
 */
#include "environment/environment_types.h"

#include "engine/core/type_info.h"
#include "environment/ambient_motion.h"
#include "environment/day_night_cycle.h"
#include "environment/mouse_looking.h"
#include "environment/particle_manager.h"
#include "environment/scene_helpers.h"

namespace dravik {

void RegisterEnvironmentTypes() {
    Types::Register<DayNightCycle>();
    Types::Register<RotateObject>();
    Types::Register<Rotation>();
    Types::Register<RotateTornado>();
    Types::Register<CameraSwing>();
    Types::Register<TranslateObject>();
    Types::Register<MovementSwitch>();
    Types::Register<DestroyTest>();
    Types::Register<FrameRateDisplay>();
    Types::Register<FadeLight>();
    Types::Register<MouseLooking>();
    Types::Register<ParticleManager>();
}

}  // namespace dravik
