/*
 * Passes the component classes of the character code to the engine's type registry, from damage
 * and health through people, animals and motors to projectiles and explosions. It keeps no state
 * and returns nothing, so the registry is the only thing these calls act on.
 */
#include "characters/characters_types.h"

#include "characters/character_kinds.h"
#include "characters/character_system.h"
#include "characters/clip_event_relay.h"
#include "characters/combat/damage_manager.h"
#include "characters/combat/damage_package.h"
#include "characters/combat/fps_ray_active.h"
#include "characters/combat/hit_mark.h"
#include "characters/combat/ragdoll_replace.h"
#include "characters/living/character_living.h"
#include "characters/motor/character_motor.h"
#include "characters/projectiles/bound_fx.h"
#include "characters/projectiles/explosion.h"
#include "characters/projectiles/projectile.h"
#include "characters/projectiles/projectile_move.h"
#include "engine/core/type_info.h"

namespace dravik {

// Each line registers exactly the one class it names. DamageBase and DamageManager have lines of
// their own beside the more specific classes, and a new component needs its own line too.
void RegisterCharacterTypes() {
    Types::Register<DamageBase>();
    Types::Register<DamageManager>();
    Types::Register<CharacterSystem>();
    Types::Register<HumanCharacter>();
    Types::Register<PlayerCharacter>();
    Types::Register<AnimalCharacter>();
    Types::Register<ClipEventRelay>();
    Types::Register<FPSRayActive>();
    Types::Register<HitMark>();
    Types::Register<RagdollReplace>();
    Types::Register<CharacterLiving>();
    Types::Register<LevelVitalNeeds>();
    Types::Register<CharacterMotor>();
    Types::Register<Projectile>();
    Types::Register<ProjectileMove>();
    Types::Register<Explosion>();
    Types::Register<BoundFX>();
}

}  // namespace dravik
