#include "engine/physics/box_ray.h"

#include <cmath>

namespace dravik {

BoxRay RaycastBox(const btBoxShape& box, const btTransform& pose, const btVector3& from, const btVector3& to,
                  float maxFraction, TreeRayHit& hit) {
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btVector3 start = pose.invXform(from);
    const btVector3 delta = pose.invXform(to) - start;
    // Slabs: the segment is inside the box between the latest entry and the
    // earliest exit over the three axes.
    float enter = 0.f, leave = maxFraction;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (delta[i] == 0.f) {
            if (std::abs(start[i]) > half[i]) return BoxRay::Miss;
            continue;
        }
        float near = (-half[i] - start[i]) / delta[i];
        float far = (half[i] - start[i]) / delta[i];
        if (near > far) std::swap(near, far);
        if (near > enter) enter = near, axis = i;
        leave = std::min(leave, far);
        if (enter > leave) return BoxRay::Miss;
    }
    // No entry: the segment starts inside (or on) the box.
    if (axis < 0 || !(enter < maxFraction)) return BoxRay::Miss;
    // The flat part of a face is where Bullet's rounded box and this one
    // agree; the margin's rounding lies beyond the core's extent.
    const btVector3 core = box.getHalfExtentsWithoutMargin();
    const btVector3 point = start + delta * enter;
    for (int i = 0; i < 3; ++i)
        if (i != axis && std::abs(point[i]) > core[i]) return BoxRay::Rounded;
    btVector3 normal(0, 0, 0);
    normal[axis] = delta[axis] > 0.f ? -1.f : 1.f;
    hit.fraction = enter;
    hit.normal = pose.getBasis() * normal;
    return BoxRay::Hit;
}

}  // namespace dravik
