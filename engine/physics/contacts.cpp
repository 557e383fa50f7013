// Contact and trigger pairs after a step, and the Enter / Stay / Exit
// callbacks made from them. Pairs are kept sorted by collider ids, so the
// callbacks come in the same order in every run.
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/world.h"

#include <algorithm>

namespace dravik {

namespace {

// Closer than this (metres) counts as touching.
constexpr float kTouching = 0.001f;

// Velocity of a world point carried by the slot's body, zero without a body. A dynamic body uses
// the velocities saved before the step, since the solver has already changed the live ones. Spin
// (0,0,2) at offset (1,0,0) adds (0,2,0).
glm::vec3 PointVelocity(const ColliderSlot* s, const glm::vec3& point) {
    if (!s->body || !s->body->body) return glm::vec3(0.f);
    const BodySlot& b = *s->body;
    // Bullet wants the offset from the centre of mass in world axes, so a subtraction is enough
    // and no rotation is applied.
    if (b.kinematicApplied) return ToGlm(b.body->getVelocityInLocalPoint(ToBt(point) - b.body->getCenterOfMassPosition()));
    const glm::vec3 r = point - ToGlm(b.body->getCenterOfMassPosition());
    return b.preStepVelocity + glm::cross(b.preStepAngular, r);
}

bool IsLive(const Ref<Collider>& c) { return c && c->gameObject()->activeInHierarchy() && PhysicsWorld::Slot(c.get()); }

// The objects that hear about a collider's contacts: its own, then its body's.
template <typename Fn>
void ForReceivers(Collider* c, bool ownOnly, Fn&& fn) {
    // The body's object is skipped when it is also the collider's own, or its components would
    // hear the same event twice.
    GameObject* own = c->gameObject();
    fn(own);
    if (ownOnly) return;
    if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != own) fn(rb->gameObject());
}

template <typename Fn>
void ForComponents(GameObject* o, Fn&& fn) {
    // The count is fixed before the first call, so components added by a callback wait for the
    // next event. The second bound in the loop covers a callback that shrinks the list.
    const auto& list = o->Components();
    const size_t count = list.size();
    for (size_t i = 0; i < count && i < list.size(); ++i) {
        Component* c = list[i].get();
        if (c->isActiveAndEnabled() && !c->IsDestroyPending()) fn(c);
    }
}

enum class Phase { Enter, Stay, Exit };

// A trigger's events stay on its own object, while an ordinary collider's events also reach the
// object of its body.
void TriggerSide(Collider* self, Collider* other, Phase phase) {
    ForReceivers(self, self->isTrigger, [&](GameObject* o) {
        ForComponents(o, [&](Component* c) {
            if (phase == Phase::Enter) c->OnTriggerEnter(other);
            else if (phase == Phase::Stay) c->OnTriggerStay(other);
            else c->OnTriggerExit(other);
        });
    });
}

void CollisionSide(Collider* self, const Collision& info, Phase phase) {
    ForReceivers(self, false, [&](GameObject* o) {
        ForComponents(o, [&](Component* c) {
            if (phase == Phase::Enter) c->OnCollisionEnter(info);
            else if (phase == Phase::Stay) c->OnCollisionStay(info);
            else c->OnCollisionExit(info);
        });
    });
}

// A ContactSet is stored as seen from the pair's first collider, so the second one gets every
// vector negated: normal (0,1,0) becomes (0,-1,0). On Exit the set is null, and contacts, velocity
// and impulse keep their empty defaults.
Collision Describe(Collider* other, const PhysicsWorld::ContactSet* set, bool flip) {
    Collision c;
    c.collider = other;
    c.rigidbody = other->attachedRigidbody();
    c.gameObject = other->gameObject();
    if (!set) return c;
    const float sign = flip ? -1.f : 1.f;
    c.contacts.reserve(set->points.size());
    for (const ContactPoint& p : set->points) c.contacts.push_back({p.point, p.normal * sign});
    c.relativeVelocity = set->relativeVelocityA * sign;
    c.impulse = set->impulseOnA * sign;
    return c;
}

}  // namespace

// Rebuilds `current` from Bullet's manifolds, with one set per collider pair and trigger state.
// Colliders are looked up per point, because one manifold between compound bodies can hold points
// of several children.
void PhysicsWorld::CollectContacts() {
    current.clear();
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            // Bullet keeps points across a small gap, and negative distances mean overlap. So
            // -0.01 and 0.0005 count as touching, while 0.004 is skipped.
            if (pt.getDistance() > kTouching) continue;
            ColliderSlot* sa = SlotOf(m->getBody0(), pt.m_index0);
            ColliderSlot* sb = SlotOf(m->getBody1(), pt.m_index1);
            if (!sa || !sb || sa == sb) continue;
            // normalWorldOnB points from B towards A.
            glm::vec3 normal = ToGlm(pt.m_normalWorldOnB);
            const glm::vec3 point = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
            glm::vec3 impulse = normal * pt.getAppliedImpulse();
            glm::vec3 relative = PointVelocity(sa, point) - PointVelocity(sb, point);
            // The lower id goes first, so a pair has one key whichever way round Bullet reports
            // it. The vectors are told from the first collider's side and must flip with the swap:
            // ids 9 and 4 become 4 and 9, and the normal is negated.
            if (sa->id > sb->id) {
                std::swap(sa, sb);
                normal = -normal, impulse = -impulse, relative = -relative;
            }
            const bool trigger = sa->collider->isTrigger || sb->collider->isTrigger;
            auto it = std::find_if(current.begin(), current.end(), [&](const ContactSet& c) {
                return c.pair.a == sa->id && c.pair.b == sb->id && c.pair.trigger == trigger;
            });
            // Only the first point found sets the pair's relative velocity; later points add their
            // contact and impulse.
            if (it == current.end()) {
                ContactSet set;
                set.pair = {sa->id, sb->id, trigger, sa->collider, sb->collider};
                set.relativeVelocityA = relative;
                current.push_back(std::move(set));
                it = current.end() - 1;
            }
            if (!trigger) it->points.push_back({point, normal});
            it->impulseOnA += impulse;
        }
    }
    // DeliverCallbacks merges this list with the previous one and needs both in this order.
    std::sort(current.begin(), current.end(), [](const ContactSet& x, const ContactSet& y) { return x.pair < y.pair; });
}

// Finds all events first, then calls out. With old pairs P1, P2 and new pairs P2, P3, the merge
// yields Exit P1, Stay P2, Enter P3.
void PhysicsWorld::DeliverCallbacks() {
    struct Event {
        Phase phase;
        Pair pair;
        const ContactSet* set;
    };
    std::vector<Event> events;
    // Merge the sorted old and new pair lists into Enter, Stay and Exit.
    size_t i = 0, j = 0;
    while (i < previousPairs.size() || j < current.size()) {
        // The end-of-list test comes first, so `current[j]` is not read once the new list is used
        // up.
        if (j == current.size() || (i < previousPairs.size() && previousPairs[i] < current[j].pair)) {
            events.push_back({Phase::Exit, previousPairs[i++], nullptr});
        } else if (i == previousPairs.size() || current[j].pair < previousPairs[i]) {
            events.push_back({Phase::Enter, current[j].pair, &current[j]}), ++j;
        } else {
            events.push_back({Phase::Stay, current[j].pair, &current[j]}), ++i, ++j;
        }
    }
    previousPairs.clear();
    for (const ContactSet& c : current) previousPairs.push_back(c.pair);
    // Callbacks may destroy or deactivate anything: work on a copy.
    std::vector<ContactSet> sets = current;
    // The events still point into `current`, so each pointer's offset there picks the same element
    // of the copy. This has to happen before the first callback.
    for (Event& e : events)
        if (e.set) e.set = &sets[static_cast<size_t>(e.set - current.data())];
    for (const Event& e : events) {
        const Pair& p = e.pair;
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& self = side == 0 ? p.ca : p.cb;
            const Ref<Collider>& other = side == 0 ? p.cb : p.ca;
            // Exit needs only that both colliders still exist, so the other side hears of one that
            // was merely deactivated. Enter and Stay need both live, and the test is repeated per
            // side because the first side's callback may have changed that.
            const bool live = e.phase == Phase::Exit ? self && other : IsLive(self) && IsLive(other);
            if (!live) continue;
            if (p.trigger) TriggerSide(self.get(), other.get(), e.phase);
            else CollisionSide(self.get(), Describe(other.get(), e.set, side == 1), e.phase);
        }
    }
}

}  // namespace dravik
