// The first touch of a moving upright capsule and a triangle is one of:
// an end sphere of the capsule against the triangle's face, an edge or a
// corner; or the side of the capsule against an edge or a corner, found in
// the horizontal plane (the axis is vertical) at a height within the axis.
// Each candidate is checked to be a real touch; the earliest wins.
#include "engine/physics/capsule_cast.h"

#include <algorithm>
#include <cmath>

namespace dravik {

namespace {

// A touch closer than this at the start counts as touching (metres).
constexpr float kTouching = 0.002f;

// The earliest touch so far; none later than `limit` is taken.
struct Best {
    CapsuleContact contact;
    bool found = false;
    float limit = 1.f;
    float Bound() const { return found ? contact.fraction : limit; }
    void Offer(float t, const btVector3& normal, const btVector3& point) {
        if (!(t >= 0.f && t <= limit) || (found && t >= contact.fraction)) return;
        contact = {t, normal, point};
        found = true;
    }
};

// The first t in [0, 1] where |m + t d| = r, for a point starting outside.
bool EnterSphere(const btVector3& m, const btVector3& d, float r, float& t) {
    const float a = d.dot(d), b = m.dot(d), c = m.dot(m) - r * r;
    if (c <= 0.f || b >= 0.f || a <= 0.f) return false;
    const float disc = b * b - a * c;
    if (disc < 0.f) return false;
    t = (-b - std::sqrt(disc)) / a;
    return t <= 1.f;
}

// Squared distance between segments p0-p1 and q0-q1, and the closest points.
float SegmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1,
                              btVector3& onP, btVector3& onQ) {
    const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    float s = 0.f, t = 0.f;
    if (a > 1e-12f || e > 1e-12f) {
        if (a <= 1e-12f) {
            t = std::clamp(f / e, 0.f, 1.f);
        } else {
            const float c = d1.dot(r);
            if (e <= 1e-12f) {
                s = std::clamp(-c / a, 0.f, 1.f);
            } else {
                const float b = d1.dot(d2), denom = a * e - b * b;
                s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.f, 1.f) : 0.f;
                t = (b * s + f) / e;
                if (t < 0.f) t = 0.f, s = std::clamp(-c / a, 0.f, 1.f);
                else if (t > 1.f) t = 1.f, s = std::clamp((b - c) / a, 0.f, 1.f);
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return (onP - onQ).length2();
}

// Whether p, on the triangle's plane, lies inside it (edges included).
bool Inside(const btVector3& p, const btVector3* v, const btVector3& n) {
    for (int i = 0; i < 3; ++i)
        if ((v[(i + 1) % 3] - v[i]).cross(p - v[i]).dot(n) < 0.f) return false;
    return true;
}

// Squared distance between segment p0-p1 and the triangle, and the closest
// points; 0 when the segment passes through it.
float SegmentTriangleDistance2(const btVector3& p0, const btVector3& p1, const btVector3* v, const btVector3& n,
                               btVector3& onSegment, btVector3& onTriangle) {
    const float d0 = n.dot(p0 - v[0]), d1 = n.dot(p1 - v[0]);
    if (d0 * d1 <= 0.f && d0 != d1) {
        const btVector3 cross = p0 + (p1 - p0) * (d0 / (d0 - d1));
        if (Inside(cross, v, n)) {
            onSegment = onTriangle = cross;
            return 0.f;
        }
    }
    float best = 1e30f;
    for (const btVector3& p : {p0, p1}) {
        const float d = n.dot(p - v[0]);
        if (d * d < best && Inside(p - n * d, v, n)) best = d * d, onSegment = p, onTriangle = p - n * d;
    }
    for (int i = 0; i < 3; ++i) {
        btVector3 a, b;
        const float d = SegmentSegmentDistance2(p0, p1, v[i], v[(i + 1) % 3], a, b);
        if (d < best) best = d, onSegment = a, onTriangle = b;
    }
    return best;
}

// An end sphere (centre e) moving by d against the face, edges and corners.
void SphereAgainst(const btVector3& e, const btVector3& d, float r, const btVector3* v, const btVector3& n, Best& best) {
    const float de = n.dot(e - v[0]), dn = n.dot(d);
    // Clear of the plane on one side all the way: nothing of the triangle is reached.
    if ((de > r && de + dn > r) || (de < -r && de + dn < -r)) return;
    const btVector3 side = de >= 0.f ? n : -n;
    if (std::abs(de) > r && std::abs(dn) > 0.f && (de > 0.f) == (dn < 0.f)) {
        const float t = (std::abs(de) - r) / std::abs(dn);
        // No part of the triangle is nearer than its plane: nothing is met sooner.
        if (t > best.Bound()) return;
        const btVector3 on = e + d * t - side * r;
        if (Inside(on, v, n)) {
            best.Offer(t, side, on);  // the face is met first: its edges and corners lie in its plane
            return;
        }
        // Its edges and corners lie in that plane, so none is met sooner
        // either: a floor triangle beside the one a capsule lands on stops here.
        if (t >= best.Bound()) return;
    }
    for (int i = 0; i < 3; ++i) {
        const btVector3 a = v[i], ab = v[(i + 1) % 3] - a;
        const float len = ab.length();
        if (len <= 1e-9f) continue;
        const btVector3 u = ab / len;
        const btVector3 m = e - a, mp = m - u * m.dot(u), dp = d - u * d.dot(u);
        float t = 0.f;
        if (EnterSphere(mp, dp, r, t)) {
            const btVector3 at = e + d * t;
            const float s = (at - a).dot(u);
            if (s >= 0.f && s <= len) best.Offer(t, (at - (a + u * s)) / r, a + u * s);
        }
        if (EnterSphere(m, d, r, t)) best.Offer(t, (e + d * t - a) / r, a);
    }
}

// The side of the capsule (the axis between its ends) against the edges and
// corners, in the horizontal plane, at a height the axis spans then.
void SideAgainst(const btVector3& c, const btVector3& d, float h, float r, const btVector3* v, Best& best) {
    const btVector3 c2(c.x(), 0.f, c.z()), d2(d.x(), 0.f, d.z());
    const auto spans = [&](float t, float y) { return std::abs(y - (c.y() + d.y() * t)) <= h; };
    for (int i = 0; i < 3; ++i) {
        const btVector3 a = v[i], b = v[(i + 1) % 3];
        const btVector3 a2(a.x(), 0.f, a.z()), ab2(b.x() - a.x(), 0.f, b.z() - a.z());
        const float len2 = ab2.length2();
        float t = 0.f;
        if (len2 <= 1e-12f) {
            // An upright edge: its heights form a range the axis must meet.
            if (!EnterSphere(c2 - a2, d2, r, t)) continue;
            const float y = std::clamp(c.y() + d.y() * t, std::min(a.y(), b.y()), std::max(a.y(), b.y()));
            if (spans(t, y)) best.Offer(t, (c2 + d2 * t - a2) / r, btVector3(a.x(), y, a.z()));
            continue;
        }
        if (EnterSphere(c2 - a2, d2, r, t) && spans(t, a.y())) best.Offer(t, (c2 + d2 * t - a2) / r, a);
        const btVector3 n2 = btVector3(-ab2.z(), 0.f, ab2.x()) / std::sqrt(len2);
        const float dist = n2.dot(c2 - a2), speed = n2.dot(d2);
        if (std::abs(dist) <= r || speed == 0.f || (dist > 0.f) != (speed < 0.f)) continue;
        t = (std::abs(dist) - r) / std::abs(speed);
        const float u = (c2 + d2 * t - a2).dot(ab2) / len2;
        if (u < 0.f || u > 1.f) continue;
        const btVector3 q = a + (b - a) * u;
        if (spans(t, q.y())) best.Offer(t, dist > 0.f ? n2 : -n2, q);
    }
}

}  // namespace

CapsuleCastResult CastUprightCapsule(const btVector3& centre, const btVector3& motion, float halfHeight, float radius,
                                     const btVector3* triangle, float before, CapsuleContact& hit) {
    btVector3 n = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    const float area = n.length();
    if (area <= 1e-12f) return CapsuleCastResult::Miss;  // a sliver has no face to touch
    n /= area;
    // Most triangles near a move are never reached: the capsule stays clear
    // of their plane, on one side, all the way.
    const float reach = radius + halfHeight * std::abs(n.y()) + kTouching;
    const float d0 = n.dot(centre - triangle[0]), d1 = d0 + n.dot(motion);
    if ((d0 > reach && d1 > reach) || (d0 < -reach && d1 < -reach)) return CapsuleCastResult::Miss;
    // Nor is it met before the capsule comes within reach of the plane.
    if (std::abs(d0) > reach && (std::abs(d0) - reach) / std::abs(d1 - d0) > before) return CapsuleCastResult::Miss;
    const btVector3 up(0.f, halfHeight, 0.f);
    const float near = radius + kTouching;
    // Touching at the start needs the axis within reach of the plane first.
    const float below = n.dot(centre - up - triangle[0]), above = n.dot(centre + up - triangle[0]);
    const bool nearPlane = (below > 0.f) != (above > 0.f) || std::min(std::abs(below), std::abs(above)) <= near;
    btVector3 onAxis(0, 0, 0), onTriangle(0, 0, 0);
    const float start2 =
        nearPlane ? SegmentTriangleDistance2(centre - up, centre + up, triangle, n, onAxis, onTriangle) : 1e30f;
    if (start2 <= near * near) {
        // Touching already: a touch at once when moving in, none when moving
        // away, as Bullet's cast decides it; through the triangle, Bullet's.
        if (start2 <= 1e-12f) return CapsuleCastResult::Through;
        const btVector3 away = (onAxis - onTriangle) / std::sqrt(start2);
        if (motion.dot(away) >= 0.f) return CapsuleCastResult::Miss;
        hit = {0.f, away, onTriangle};
        return CapsuleCastResult::Hit;
    }
    btVector3 lo = triangle[0], hi = triangle[0];
    for (int i = 1; i < 3; ++i) lo.setMin(triangle[i]), hi.setMax(triangle[i]);
    // Whether the box a part of the capsule sweeps, grown by the radius
    // across and by `grow` up and down, meets the triangle's box: the end
    // spheres far from a floor skip it, and so does the side, which touches
    // only what lies within the height of the axis.
    const auto meets = [&](const btVector3& start, float grow) {
        btVector3 a = start, b = start;
        a.setMin(start + motion);
        b.setMax(start + motion);
        const btVector3 r(radius, grow, radius);
        a -= r;
        b += r;
        return a.x() <= hi.x() && b.x() >= lo.x() && a.y() <= hi.y() && b.y() >= lo.y() && a.z() <= hi.z() &&
               b.z() >= lo.z();
    };
    Best best;
    best.limit = std::min(before, 1.f);
    if (meets(centre + up, radius)) SphereAgainst(centre + up, motion, radius, triangle, n, best);
    if (meets(centre - up, radius)) SphereAgainst(centre - up, motion, radius, triangle, n, best);
    if (meets(centre, halfHeight)) SideAgainst(centre, motion, halfHeight, radius, triangle, best);
    if (!best.found) return CapsuleCastResult::Miss;
    hit = best.contact;
    return CapsuleCastResult::Hit;
}

CapsuleCastResult CastUprightCapsuleAtCapsule(const btVector3& centre, const btVector3& motion, float halfHeight,
                                              float radius, const btVector3& other, float otherHalfHeight,
                                              float otherRadius, float before, CapsuleContact& hit) {
    // Two upright capsules touch when the moving centre meets one upright
    // capsule around the other centre, of both radii and both half heights.
    const float reach = radius + otherRadius, span = halfHeight + otherHalfHeight;
    const btVector3 m = centre - other;
    const auto onAxis = [&](const btVector3& p) { return btVector3(0.f, std::clamp(p.y(), -span, span), 0.f); };
    const btVector3 nearest = onAxis(m);
    const float start = (m - nearest).length();
    if (start <= reach + kTouching) {
        // Touching already: at once when moving in, not when moving away.
        if (start <= 1e-6f) return CapsuleCastResult::Through;
        const btVector3 away = (m - nearest) / start;
        if (motion.dot(away) >= 0.f) return CapsuleCastResult::Miss;
        hit = {0.f, away, other + btVector3(0.f, std::clamp(nearest.y(), -otherHalfHeight, otherHalfHeight), 0.f) +
                               away * otherRadius};
        return CapsuleCastResult::Hit;
    }
    Best best;
    best.limit = std::min(before, 1.f);
    float t = 0.f;
    // Side against side, in the horizontal plane, while the axes overlap in height.
    const btVector3 m2(m.x(), 0.f, m.z()), d2(motion.x(), 0.f, motion.z());
    if (EnterSphere(m2, d2, reach, t) && std::abs(m.y() + motion.y() * t) <= span) {
        const float dy = m.y() + motion.y() * t;  // the mover's centre above the other's
        // The touch spans the heights both axes share: report its middle.
        const float low = std::max(dy - halfHeight, -otherHalfHeight), high = std::min(dy + halfHeight, otherHalfHeight);
        const btVector3 n = (m2 + d2 * t) / reach;
        best.Offer(t, n, other + btVector3(0.f, (low + high) * 0.5f, 0.f) + n * otherRadius);
    }
    // An end against an end: the mover's bottom on the other's top, or its top under the other's bottom.
    for (const float side : {1.f, -1.f}) {
        const btVector3 end(0.f, side * span, 0.f);
        if (!EnterSphere(m - end, motion, reach, t)) continue;
        const btVector3 n = (m + motion * t - end) / reach;
        best.Offer(t, n, other + btVector3(0.f, side * otherHalfHeight, 0.f) + n * otherRadius);
    }
    if (!best.found) return CapsuleCastResult::Miss;
    hit = best.contact;
    return CapsuleCastResult::Hit;
}

}  // namespace dravik
