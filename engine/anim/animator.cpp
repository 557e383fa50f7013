/*
 * Runs a state machine of clips for each Animator. A JSON controller is parsed into a graph that
 * stays fixed after loading, while parameter values and layer progress live beside it in params
 * and layers, the latter sharing indices with graph->layers. Callers change parameters through the
 * setters; the hook added by AnimationSystem::Install calls Advance on the enabled Animators, and
 * StepLayer then picks a transition, samples the clips and fires their events. Until Awake or
 * LoadController has loaded a graph, Advance does nothing.
 */
#include "engine/anim/animator.h"

#include "engine/anim/animation.h"
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_loader.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dravik {

DRAVIK_TYPE(Animator)

enum class ParamType { Float, Int, Bool, Trigger };
// The order must match the modes array in ReadTransition, because ByName casts the index it finds
// to the enum. ParamType depends in the same way on the types array in ReadController.
enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };

struct Condition {
    std::string parameter;
    Mode mode = Mode::If;
    float threshold = 0;
};

// The exit time counts passes over the source clip and may exceed 1: 2.5 waits for two and a half
// passes, since state times are not wrapped. The fade runs at the Animator's speed, so at speed 2
// a duration of 0.2 takes 0.1 seconds.
struct Transition {
    int from = -1;  // -1: any state
    int to = 0;
    float duration = 0.1f;  // seconds of cross-fade
    bool hasExitTime = false;
    float exitTime = 1.f;  // normalised
    std::vector<Condition> conditions;
};

// The clip may be null; such a state writes no pose, and exit times treat it as one second long.
struct StateDef {
    std::string name;
    AnimationClipPtr clip;
    float speed = 1.f;
};

// The order of transitions is their priority, as StepLayer takes the first that passes.
struct LayerDef {
    std::string name;
    int defaultState = 0;
    std::vector<StateDef> states;
    std::vector<Transition> transitions;  // any-state ones first
};

struct ParamDef {
    std::string name;
    ParamType type;
    float initial = 0;
};

struct AnimatorController {
    std::vector<ParamDef> params;
    std::vector<LayerDef> layers;
};

// One float holds all four types, with bools and triggers as 0 or 1. Integers beyond 16777216 are
// not all exact in it.
struct Animator::Param {
    std::string name;
    ParamType type;
    float value;
};

// state and next index LayerDef::states, and next is -1 outside a cross-fade. Play fills this
// struct by position, so the member order matters.
struct Animator::LayerState {
    int state = -1, next = -1;
    float time = 0, nextTime = 0;   // seconds into each state's clip
    float fade = 0, fadeLength = 0; // cross-fade progress
};

namespace {

std::vector<Animator*>& Animators() {
    static std::vector<Animator*> list;
    return list;
}

// Keyed by the full text and shared by all Animators, so a bad name used every frame logs a single
// line.
void WarnOnce(std::string_view what) {
    static std::set<std::string> seen;
    if (seen.insert(std::string(what)).second) Log::Warning("Anim: {}", what);
}

template <typename E, size_t N>
bool ByName(const Json& j, const char* const (&names)[N], E& out) {
    if (!j.is_string()) return false;
    for (size_t i = 0; i < N; ++i)
        if (j.get<std::string>() == names[i]) return out = static_cast<E>(i), true;
    return false;
}

// The first match wins, so a second state with the same name cannot be reached by name.
int StateIndex(const LayerDef& l, const Json& j) {
    if (!j.is_string()) return -1;
    for (size_t i = 0; i < l.states.size(); ++i)
        if (l.states[i].name == j.get<std::string>()) return static_cast<int>(i);
    return -1;
}

// Needs the parameters and the layer's states to be read already, since names are checked against
// them here. The error text holds just the field and reason; ReadController puts the position in
// front, as in "layers[0].transitions[2].to: not a state of this layer".
bool ReadTransition(const Json& j, const LayerDef& layer, bool any, const AnimatorController& c, Transition& t, std::string& error) {
    static const char* const modes[] = {"If", "IfNot", "Greater", "Less", "Equals", "NotEqual"};
    if (!j.is_object()) return error = "expected an object", false;
    t.to = StateIndex(layer, j.value("to", Json()));
    if (t.to < 0) return error = "to: not a state of this layer", false;
    t.from = any ? -1 : StateIndex(layer, j.value("from", Json()));
    if (!any && t.from < 0) return error = "from: not a state of this layer", false;
    // A negative duration becomes 0, which StepLayer treats as a cut finished within the same
    // step.
    t.duration = std::max(0.f, j.value("duration", 0.1f));
    t.hasExitTime = j.value("hasExitTime", false);
    t.exitTime = j.value("exitTime", 1.f);
    for (const Json& cj : j.value("conditions", Json::array())) {
        Condition cond;
        cond.parameter = cj.value("parameter", std::string());
        if (std::none_of(c.params.begin(), c.params.end(), [&](const ParamDef& p) { return p.name == cond.parameter; }))
            return error = "conditions: unknown parameter '" + cond.parameter + "'", false;
        if (!ByName(cj.value("mode", Json("If")), modes, cond.mode)) return error = "conditions: unknown mode", false;
        cond.threshold = cj.value("threshold", 0.f);
        t.conditions.push_back(cond);
    }
    return true;
}

// Reads parameters, then states, then transitions, because each later part refers to the earlier
// ones by name. A failure can leave c partly filled, so the caller passes a fresh one.
bool ReadController(const Json& doc, AnimatorController& c, std::string& error) {
    static const char* const types[] = {"float", "int", "bool", "trigger"};
    if (!doc.is_object() || !doc.value("layers", Json()).is_array()) return error = "expected {\"parameters\", \"layers\"}", false;
    const Json params = doc.value("parameters", Json::array());
    for (size_t i = 0; i < params.size(); ++i) {
        ParamDef p{params[i].value("name", std::string()), ParamType::Float, 0};
        if (p.name.empty() || !ByName(params[i].value("type", Json()), types, p.type))
            return error = "parameters[" + std::to_string(i) + "]: expected a name and a type (float, int, bool, trigger)", false;
        const Json d = params[i].value("default", Json(0));
        p.initial = d.is_boolean() ? (d.get<bool>() ? 1.f : 0.f) : d.is_number() ? d.get<float>() : 0.f;
        c.params.push_back(p);
    }
    for (size_t li = 0; li < doc["layers"].size(); ++li) {
        const Json& lj = doc["layers"][li];
        const std::string at = "layers[" + std::to_string(li) + "]";
        LayerDef layer;
        layer.name = lj.value("name", std::string("Base"));
        for (const Json& sj : lj.value("states", Json::array())) {
            StateDef s{sj.value("name", std::string()), nullptr, sj.value("speed", 1.f)};
            if (s.name.empty()) return error = at + ".states: a state needs a name", false;
            if (sj.contains("clip") && sj["clip"].is_string()) s.clip = AnimationClip::Find(sj["clip"].get<std::string>());
            layer.states.push_back(std::move(s));
        }
        if (layer.states.empty()) return error = at + ": no states", false;
        layer.defaultState = lj.contains("defaultState") ? StateIndex(layer, lj["defaultState"]) : 0;
        if (layer.defaultState < 0) return error = at + ".defaultState: not a state of this layer", false;
        // Any-state transitions are appended first, which gives them priority over the ordinary
        // ones. The first letter of the key tells ReadTransition which kind it has.
        for (const char* key : {"anyState", "transitions"}) {
            const Json list = lj.value(key, Json::array());
            for (size_t ti = 0; ti < list.size(); ++ti) {
                Transition t;
                if (!ReadTransition(list[ti], layer, key[0] == 'a', c, t, error))
                    return error = at + "." + key + "[" + std::to_string(ti) + "]." + error, false;
                layer.transitions.push_back(std::move(t));
            }
        }
        c.layers.push_back(std::move(layer));
    }
    return true;
}

}  // namespace

// Constructor and destructor are defined here because the header only declares Param and
// LayerState, and the vectors of them need the complete types.
Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::Reflect(Reflector<Animator>& r) { r.Field("controller", &Animator::controller).Field("speed", &Animator::speed); }

// Parses into a new graph and swaps it in only on success, so a failed load leaves the present
// graph, parameters and layers as they were. A successful one resets all parameters and puts each
// layer in its default state.
bool Animator::LoadController(const Json& doc, const std::string& name, std::string& error) {
    auto c = std::make_shared<AnimatorController>();
    if (!ReadController(doc, *c, error)) {
        error = name + ": " + error;
        return false;
    }
    graph = c;
    params.clear();
    for (const ParamDef& p : c->params) params.push_back({p.name, p.type, p.initial});
    layers.assign(c->layers.size(), LayerState{});
    // Starting just below zero puts an event at time 0 inside the first step, as FireEvents
    // excludes the start of its range.
    for (size_t i = 0; i < layers.size(); ++i) layers[i].state = c->layers[i].defaultState, layers[i].time = -1e-6f;
    return true;
}

void Animator::Awake() {
    // A graph already set through LoadController is kept.
    if (controller.empty() || graph) return;
    Json doc;
    std::string error;
    // A name with ".." stops the chain before any call can fill error, hence the fallback message
    // below.
    const bool ok = controller.find("..") == std::string::npos &&
                    SceneLoader::ReadJsonFile(File::Join(Application::contentPath(), "controllers/" + controller + ".json"), doc, error) &&
                    LoadController(doc, controller, error);
    if (!ok) Log::Error("Anim: {}", error.empty() ? "bad controller name '" + controller + "'" : error);
}

void Animator::OnEnable() { Animators().push_back(this); }
void Animator::OnDisable() { std::erase(Animators(), this); }

// A type of -1 matches any parameter. Asking for a Bool also accepts a Trigger, so SetBool works
// on both, but SetTrigger on a Bool finds nothing. A wrong type gives the same warning as an
// unknown name. The pointer holds until LoadController rebuilds params, which is mutable so that
// this const lookup can hand out writable entries.
Animator::Param* Animator::FindParam(std::string_view name, int type) const {
    for (Param& p : params)
        if (p.name == name && (type < 0 || static_cast<int>(p.type) == type ||
                               (type == static_cast<int>(ParamType::Bool) && p.type == ParamType::Trigger)))
            return &p;
    WarnOnce("unknown animator parameter '" + std::string(name) + "'");
    return nullptr;
}

void Animator::SetFloat(std::string_view n, float v) {
    // NaN and infinity are dropped and the old value stays, which keeps them out of the
    // comparisons in StepLayer.
    if (Param* p = FindParam(n, static_cast<int>(ParamType::Float)); p && std::isfinite(v)) p->value = v;
}
void Animator::SetInteger(std::string_view n, int v) {
    if (Param* p = FindParam(n, static_cast<int>(ParamType::Int))) p->value = static_cast<float>(v);
}
void Animator::SetBool(std::string_view n, bool v) {
    if (Param* p = FindParam(n, static_cast<int>(ParamType::Bool))) p->value = v ? 1.f : 0.f;
}
// The trigger stays set until a transition that tests it fires or it is reset. One set during a
// cross-fade therefore waits for the fade to end.
void Animator::SetTrigger(std::string_view n) {
    if (Param* p = FindParam(n, static_cast<int>(ParamType::Trigger))) p->value = 1.f;
}
void Animator::ResetTrigger(std::string_view n) {
    if (Param* p = FindParam(n, static_cast<int>(ParamType::Trigger))) p->value = 0.f;
}
float Animator::GetFloat(std::string_view n) const {
    const Param* p = FindParam(n, -1);
    return p ? p->value : 0.f;
}
int Animator::GetInteger(std::string_view n) const { return static_cast<int>(std::lround(GetFloat(n))); }
bool Animator::GetBool(std::string_view n) const { return GetFloat(n) > 0.5f; }

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && static_cast<size_t>(layer) < layers.size() && layers[static_cast<size_t>(layer)].next >= 0;
}

// During a cross-fade this still describes the outgoing state. The normalised time is not wrapped:
// 1.25 seconds into a clip of 0.5 gives 2.5. The max hides the start just below zero.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (!graph || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return info;
    const LayerState& ls = layers[static_cast<size_t>(layer)];
    const StateDef& s = graph->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
    info.name = s.name;
    info.length = s.clip ? s.clip->length : 0.f;
    info.normalizedTime = info.length > 0 ? std::max(0.f, ls.time) / info.length : 0.f;
    return info;
}

void Animator::Play(std::string_view state, int layer) {
    if (!graph || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return;
    const int i = StateIndex(graph->layers[static_cast<size_t>(layer)], Json(std::string(state)));
    if (i < 0) return WarnOnce("no animator state '" + std::string(state) + "'");
    // Replacing the whole struct also drops a running cross-fade. The new pose is first written by
    // the next StepLayer.
    layers[static_cast<size_t>(layer)] = LayerState{i, -1, -1e-6f, 0, 0, 0};
}

void Animator::StepLayer(size_t li, float dt) {
    const LayerDef& def = graph->layers[li];
    LayerState& ls = layers[li];
    auto stateTime = [&](int s, float t) {
        const StateDef& sd = def.states[static_cast<size_t>(s)];
        return t + dt * sd.speed * speed;
    };
    // Transitions are looked for only outside a cross-fade.
    if (ls.next < 0)
        for (const Transition& t : def.transitions) {
            if (t.from >= 0 && t.from != ls.state) continue;
            if (t.from < 0 && t.to == ls.state) continue;  // any state does not re-enter itself
            const StateDef& cur = def.states[static_cast<size_t>(ls.state)];
            // The floor avoids a division by zero. With a length of 0.5 and an exit time of 0.9,
            // the transition opens once the time reached by the previous step is at least 0.45.
            const float len = cur.clip ? std::max(cur.clip->length, 1e-4f) : 1.f;
            if (t.hasExitTime && ls.time / len < t.exitTime) continue;
            // With no conditions this stays true, so the transition fires as soon as its exit time
            // allows, or at once without one.
            bool pass = true;
            for (const Condition& c : t.conditions) {
                const Param* p = FindParam(c.parameter, -1);
                const float v = p ? p->value : 0.f;
                switch (c.mode) {
                    case Mode::If: pass = pass && v > 0.5f; break;
                    case Mode::IfNot: pass = pass && v <= 0.5f; break;
                    case Mode::Greater: pass = pass && v > c.threshold; break;
                    case Mode::Less: pass = pass && v < c.threshold; break;
                    case Mode::Equals: pass = pass && std::abs(v - c.threshold) < 1e-4f; break;
                    case Mode::NotEqual: pass = pass && std::abs(v - c.threshold) >= 1e-4f; break;
                }
            }
            if (!pass) continue;
            // A trigger is spent by the transition it fires.
            for (const Condition& c : t.conditions)
                if (Param* p = FindParam(c.parameter, -1); p && p->type == ParamType::Trigger) p->value = 0.f;
            // The new state is advanced and blended in this same step by the code below.
            ls.next = t.to, ls.nextTime = -1e-6f, ls.fade = 0, ls.fadeLength = t.duration;
            break;
        }
    GameObject* go = gameObject();
    const StateDef& cur = def.states[static_cast<size_t>(ls.state)];
    const float newTime = stateTime(ls.state, ls.time);
    if (cur.clip) {
        // The outgoing clip is written at full weight first, because the incoming one blends from
        // the values it finds. At w = 0.25, an outgoing 10 and an incoming 30 give 15; the other
        // order would wipe out the blend.
        cur.clip->Sample(go, newTime);
        cur.clip->FireEvents(go, ls.time, newTime);
    }
    ls.time = newTime;
    if (ls.next < 0) return;
    const StateDef& nxt = def.states[static_cast<size_t>(ls.next)];
    const float nextTime = stateTime(ls.next, ls.nextTime);
    // With duration 0.2, speed 1 and steps of 0.05, w runs through 0.25, 0.5, 0.75 and 1. State
    // speeds do not affect the fade.
    ls.fade += dt * speed;
    const float w = ls.fadeLength > 0 ? std::min(1.f, ls.fade / ls.fadeLength) : 1.f;
    if (nxt.clip) {
        nxt.clip->Sample(go, nextTime, w);
        nxt.clip->FireEvents(go, ls.nextTime, nextTime);
    }
    ls.nextTime = nextTime;
    // The incoming state keeps the time it gained during the fade, so its clip goes on without a
    // jump and its passed events are not sent again.
    if (w >= 1.f) ls.state = ls.next, ls.time = ls.nextTime, ls.next = -1;
}

void Animator::Advance(float dt) {
    // Written as a negated test so that a NaN step is refused along with a negative one. A step of
    // 0 still checks transitions and writes the pose, but moves no time.
    if (!graph || !(dt >= 0.f) || !std::isfinite(speed)) return;
    // Layers run in index order, so a higher one overwrites what a lower one wrote to the same
    // property.
    for (size_t i = 0; i < layers.size(); ++i) StepLayer(i, dt);
}

void AnimationSystem::Install() {
    static bool installed = false;
    // Guards against a second hook, which would advance everything twice per frame.
    if (installed) return;
    installed = true;
    Frame::AddHook(FramePhase::Animation, [] {
        const float dt = Time::deltaTime();
        auto& all = Animators();
        // Event handlers can enable components while this runs, and the list may then reallocate;
        // an index survives that where an iterator would not.
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->isActiveAndEnabled()) all[i]->Advance(dt);
        // Runs after the Animators, so a legacy clip at full weight wins where both write the same
        // property.
        Animation::AdvanceAll(dt);
    });
}

}  // namespace dravik
