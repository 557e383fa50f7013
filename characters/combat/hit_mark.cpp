#include "characters/combat/hit_mark.h"

#include "characters/combat/damage_manager.h"
#include "characters/combat/fps_ray_active.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/physics.h"

#include <cmath>
#include <limits>

namespace dravik {

DRAVIK_METHODS(HitMark, Msg(&HitMark::OnHit));

void HitMark::Reflect(Reflector<HitMark>& r) {
    r.Field("HitFX", &HitMark::HitFX);
    r.Field("DamageMult", &HitMark::DamageMult);
    r.Field("Freeze", &HitMark::Freeze);
}

// As soon as a zone exists, before anything made with it starts: a player
// spawned against another one would otherwise be set down on that one's
// head and shoved by its body parts, up into the sky or down at a deadly speed.
void HitMark::Awake() {
    const int zones = Physics::NameToLayer(kZoneLayer), capsules = Physics::NameToLayer(FPSRayActive::kCapsuleLayer);
    if (zones >= 0 && capsules >= 0 && gameObject()->layer() == zones) Physics::IgnoreLayerCollision(zones, capsules);
}

void HitMark::Start() {
    if (!DamageManage) DamageManage = transform()->root()->gameObject()->GetComponent<DamageManager>();
}

int HitMark::Scaled(float mult, int damage) {
    const double product = std::trunc(static_cast<double>(mult) * damage);
    // A multiplier typed as 1e30 must not wrap a hit into a heal.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (std::isnan(product)) return 0;
    return static_cast<int>(product < lo ? lo : product > hi ? hi : product);
}

void HitMark::OnHit(const DamagePackage& pack) {
    if (DamageManage) DamageManage->ApplyDamage(Scaled(DamageMult, pack.Damage), pack.Direction, pack.ID, pack.Team);
    if (!Freeze) transform()->SetPosition(transform()->position() + SafeNormalize(pack.Direction));
    ParticleFX(pack.Position, pack.Normal);
}

void HitMark::ParticleFX(const glm::vec3& position, const glm::vec3& normal) {
    if (!HitFX) return;
    GameObject* fx = Instantiate(HitFX.get(), position, glm::quat(1.f, 0.f, 0.f, 0.f));
    if (!fx) return;
    if (SafeNormalize(normal) != glm::vec3(0.f)) fx->transform()->LookAt(position + normal);
    Scene::Destroy(fx, kEffectLifeTime);
}

}  // namespace dravik
