/*
 * Plays named clips on one object without a state graph. AddClip fills the list of states, Play
 * switches one state on and its layer mates off, and Advance moves the enabled states forward,
 * fires their events and writes their poses. Enabled components enter a shared list in OnEnable
 * and leave it in OnDisable; AdvanceAll walks that list, so a component outside it stands still
 * unless Advance is called on it directly.
 */
#include "engine/anim/animation.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"

#include <algorithm>
#include <set>

namespace dravik {

DRAVIK_TYPE(Animation)

namespace {
std::vector<Animation*>& All() {
    static std::vector<Animation*> list;
    return list;
}
}  // namespace

void AnimationState::AddMixingTransform(Transform* mix, bool) {
    if (mix) mixing.emplace_back(mix);
}

void Animation::Reflect(Reflector<Animation>& r) {
    r.Field("clips", &Animation::clips).Field("clip", &Animation::clip).Field("playAutomatically", &Animation::playAutomatically);
}

// A known name gets the new clip and its wrap mode but keeps its time, speed, weight, layer and
// enabled flag. Null is refused because Play uses s->clip without a check.
void Animation::AddClip(AnimationClipPtr c, std::string_view n) {
    if (!c) return;
    for (AnimationState& s : states)
        if (s.name == n) {
            s.clip = c, s.wrapMode = c->wrapMode;
            return;
        }
    AnimationState s;
    s.clip = c;
    s.name = std::string(n);
    s.wrapMode = c->wrapMode;
    states.push_back(std::move(s));
}

void Animation::Awake() {
    for (const std::string& n : clips) AddClip(AnimationClip::Find(n), n);
    if (!clip.empty() && !(*this)[clip]) AddClip(AnimationClip::Find(clip), clip);
}

void Animation::OnEnable() {
    All().push_back(this);
    if (playAutomatically && !clip.empty()) Play(clip);
}
void Animation::OnDisable() { std::erase(All(), this); }

// The pointer goes into the states vector, so it must not be kept across an AddClip that appends a
// state.
AnimationState* Animation::operator[](std::string_view n) {
    for (AnimationState& s : states)
        if (s.name == n) return &s;
    static std::set<std::string> warned;
    if (warned.insert(std::string(n)).second) Log::Warning("Anim: no animation clip '{}' on '{}'", n, gameObject()->name);
    return nullptr;
}

bool Animation::Play(std::string_view n) {
    AnimationState* s = (*this)[n.empty() ? std::string_view(clip) : n];
    if (!s) return false;
    for (AnimationState& other : states)
        if (other.layer == s->layer && &other != s) other.enabled = false;
    s->enabled = true;
    s->time = 0;
    s->clip->FireEvents(gameObject(), -1e-6f, 0.f);  // events at the very start
    s->clip->Sample(gameObject(), 0.f);
    return true;
}

void Animation::Stop() {
    for (AnimationState& s : states) s.enabled = false;
}

bool Animation::IsPlaying(std::string_view n) const {
    for (const AnimationState& s : states)
        if (s.name == n) return s.enabled;
    return false;
}

bool Animation::isPlaying() const {
    return std::any_of(states.begin(), states.end(), [](const AnimationState& s) { return s.enabled; });
}

void Animation::Advance(float dt) {
    // Lower layers first, so an overlay on a higher layer has the last word.
    std::vector<AnimationState*> order;
    for (AnimationState& s : states)
        if (s.enabled && s.clip) order.push_back(&s);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->layer < b->layer; });
    for (AnimationState* s : order) {
        const float before = s->time;
        s->time += dt * s->speed;
        // Clips are shared through the cache in AnimationClip::Find and read the wrap mode from
        // themselves, so this state's mode is set just before use.
        s->clip->wrapMode = s->wrapMode;
        s->clip->FireEvents(gameObject(), before, s->time);
        if (s->mixing.empty()) {
            s->clip->Sample(gameObject(), s->time, s->weight);
        } else {
            for (const Ref<Transform>& m : s->mixing)
                if (m) s->clip->Sample(gameObject(), s->time, s->weight, m.get());
        }
        // Tested after sampling, so the pose at the clip's end is written before the state goes
        // off. ClampForever stays on and keeps writing it.
        if (s->wrapMode == WrapMode::Once && s->time >= s->clip->length) s->enabled = false;
    }
}

void Animation::AdvanceAll(float dt) {
    auto& all = All();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->isActiveAndEnabled()) all[i]->Advance(dt);
}

}  // namespace dravik
