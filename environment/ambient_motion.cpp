/*
 * Moves scene objects a little each frame. The spinners and the tornado add a turn scaled by the
 * frame's duration, while the swing and the slide take their phase from the running time.
 */
#include "environment/ambient_motion.h"

#include "engine/core/fields.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"

#include <cmath>

namespace dravik {

void RotateAround(Transform& t, const glm::vec3& pivot, const glm::vec3& axis, float degrees) {
    // The axis may have any length except zero, which cannot be normalized.
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // Position and rotation take the same turn, so the object keeps the same side towards the
    // pivot.
    t.SetPositionAndRotation(pivot + turn * (t.position() - pivot), turn * t.rotation());
}

float PingPong(float t, float length) {
    // Written as a negation so that NaN is caught too.
    if (!(length > 0.f)) return 0.f;
    const float cycle = std::fmod(std::abs(t), length * 2.f);
    // For t = 20 and length 14, cycle is 20 and the result 14 - 6 = 8.
    return length - std::abs(cycle - length);
}

void RotateObject::Reflect(Reflector<RotateObject>& r) { r.Field("rotate", &RotateObject::rotate); }
void RotateObject::Update() {
    if (rotate) transform()->Rotate({0.f, 7.f * Time::deltaTime(), 0.f});
}

void Rotation::Reflect(Reflector<Rotation>& r) { r.Field("Axis", &Rotation::Axis); }
void Rotation::Update() { transform()->Rotate(Axis * Time::deltaTime()); }

void RotateTornado::Reflect(Reflector<RotateTornado>& r) {
    r.Field("speed", &RotateTornado::speed);
    r.Field("pivot", &RotateTornado::pivot);
}
void RotateTornado::Update() { RotateAround(*transform(), pivot, {0.f, 1.f, 0.f}, speed * Time::deltaTime()); }

void CameraSwing::Reflect(Reflector<CameraSwing>& r) { r.Field("Speed", &CameraSwing::Speed); }
void CameraSwing::Update() { transform()->Rotate(Speed * std::sin(Time::time())); }

void TranslateObject::Update() {
    glm::vec3 p = transform()->position();
    // At 2 units per second a crossing takes 7 seconds. Subtracting 7 centres the path on x = 0.
    p.x = PingPong(2.f * Time::time(), 14.f) - 7.f;
    transform()->SetPosition(p);
}

DRAVIK_TYPE(RotateObject)
DRAVIK_TYPE(Rotation)
DRAVIK_TYPE(RotateTornado)
DRAVIK_TYPE(CameraSwing)
DRAVIK_TYPE(TranslateObject)

}  // namespace dravik
