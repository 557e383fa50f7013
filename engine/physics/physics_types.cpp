/*
 * Registers the concrete colliders, bodies, controllers and joints with the type registry, and
 * gives the scene loader a function that turns a layer name into its number. The shared Joint base
 * is not registered, only its two concrete kinds.
 */
#include "engine/physics/physics_types.h"

#include "engine/core/scene_loader.h"
#include "engine/core/type_info.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/heightfield_collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/walking_motor.h"
#include "engine/physics/wheel_collider.h"

namespace dravik {

void RegisterPhysicsTypes() {
    Types::Register<BoxCollider>();
    Types::Register<SphereCollider>();
    Types::Register<CapsuleCollider>();
    Types::Register<MeshCollider>();
    Types::Register<HeightfieldCollider>();
    Types::Register<Rigidbody>();
    Types::Register<CharacterController>();
    Types::Register<WalkingMotor>();
    Types::Register<WheelCollider>();
    Types::Register<HingeJoint>();
    Types::Register<CharacterJoint>();
    // The names load on first use, not at registration; an unknown name yields -1.
    SceneLoader::layerFromName = [](const std::string& name) { return Layers::NameToLayer(name); };
}

}  // namespace dravik
