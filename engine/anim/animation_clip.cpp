/*
 * Loads clips from JSON, turns a playing time into property values and sends timed events. Find
 * reads and caches a clip by name, with Parse checking the document. Players then call Sample,
 * which wraps the time, evaluates the curves and hands the values to Apply, and FireEvents, which
 * works on the unwrapped time. Those who ask for the same name share one clip object, so a change
 * to it shows wherever it is played.
 */
#include "engine/anim/animation_clip.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/core/type_info.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>

DRAVIK_ENUM_NAMES(dravik::WrapMode, "Once", "Loop", "PingPong", "ClampForever");

namespace dravik {

namespace {

bool Number(const Json& j, float& out) {
    if (!j.is_number() || !std::isfinite(j.get<double>())) return false;
    out = j.get<float>();
    return true;
}

// Writes one value into the object a curve names.
void Apply(GameObject* go, const std::string& property, float v, float weight) {
    Transform* t = go->transform();
    auto mix = [weight](float from, float to) { return from + (to - from) * weight; };
    // The last dot splits the name: "localPosition.y" gives the head localPosition and index 1,
    // "Light.intensity" the head Light and the field intensity. Colour letters r, g and b share
    // the indices of x, y and z, and a takes 3.
    const size_t dot = property.rfind('.');
    const std::string head = property.substr(0, dot);
    const char axis = dot == std::string::npos ? 0 : property[dot + 1];
    const int i = axis == 'x' || axis == 'r' ? 0 : axis == 'y' || axis == 'g' ? 1 : axis == 'z' || axis == 'b' ? 2 : 3;
    if (head == "localPosition") {
        glm::vec3 p = t->localPosition();
        p[i] = mix(p[i], v);
        t->SetLocalPosition(p);
    } else if (head == "localEulerAngles") {
        glm::vec3 e = t->localEulerAngles();
        float target = v;
        // From 350 to 10 at weight 0.5, the remainder of -340 is 20, so the target is 370 and the
        // result 360, where a plain blend would give 180.
        if (weight < 1.f) target = e[i] + std::remainder(v - e[i], 360.f);  // the short way round
        e[i] = mix(e[i], target);
        t->SetLocalEulerAngles(e);
    } else if (head == "localScale") {
        glm::vec3 s = t->localScale();
        s[i] = mix(s[i], v);
        t->SetLocalScale(s);
    } else if (property == "active") {
        // On or off cannot be blended, so a weight under one half leaves the object as it is.
        if (weight >= 0.5f) go->SetActive(v > 0.5f);
    } else if (head == "color") {
        if (auto* r = go->GetComponent<Renderer>(); r && r->material()) r->material()->color[i] = mix(r->material()->color[i], v);
        else if (auto* l = go->GetComponent<Light>()) l->color[i] = mix(l->color[i], v);
    } else if (Component* c = go->GetComponent(head)) {
        const FieldBase<Component>* field = c->GetType().FindField(property.substr(dot + 1));
        if (!field) return;
        // The field is reached through Json: its present value is written out, blended and read
        // back. If that value is not a number, from becomes v and the blend yields v unchanged.
        const Json now = field->Write(*c);
        const float from = now.is_number() ? now.get<float>() : v;
        LoadContext ctx;
        std::string ignored;
        field->Read(*c, Json(mix(from, v)), ctx, ignored);
    }
}

}  // namespace

// The two end tests leave a time between the keys, so upper_bound finds a key that has another
// before it. Keys [0, 0], [0.25, -80], [0.5, 0] at 0.375 give -80 + 80 * 0.125 / 0.25 = -40.
float CurveBinding::Evaluate(float time) const {
    if (keys.empty()) return 0.f;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    const auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    return b.time > a.time ? a.value + (b.value - a.value) * (time - a.time) / (b.time - a.time) : b.value;
}

// Gives the clip out only when the whole document passes. An unknown key, or curves or events that
// are not arrays, fall to the last branch and fail the load.
std::shared_ptr<AnimationClip> AnimationClip::Parse(const Json& doc, const std::string& name, std::string& error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AnimationClip> {
        error = name + ": " + why;
        return nullptr;
    };
    if (!doc.is_object()) return fail("expected an object");
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        if (key == "length") {
            if (!Number(*it, clip->length) || clip->length <= 0) return fail("length: expected a positive number");
        } else if (key == "wrapMode") {
            LoadContext ctx;
            std::string inner;
            if (!FieldTraits<WrapMode>::Read(*it, clip->wrapMode, ctx, inner)) return fail("wrapMode: " + inner);
        } else if (key == "curves" && it->is_array()) {
            for (size_t c = 0; c < it->size(); ++c) {
                const Json& j = (*it)[c];
                const std::string at = "curves[" + std::to_string(c) + "]";
                if (!j.is_object() || !j.value("property", Json()).is_string() || !j.value("keys", Json()).is_array())
                    return fail(at + ": expected {\"path\", \"property\", \"keys\"}");
                CurveBinding b;
                b.path = j.value("path", Json("")).is_string() ? j.value("path", std::string()) : "";
                b.property = j["property"].get<std::string>();
                for (const Json& k : j["keys"]) {
                    Keyframe frame{};
                    if (!k.is_array() || k.size() != 2 || !Number(k[0], frame.time) || !Number(k[1], frame.value))
                        return fail(at + ".keys: expected [time, value] pairs");
                    // Equal times pass and make a jump in the curve; a falling time would break
                    // the binary search in Evaluate.
                    if (!b.keys.empty() && frame.time < b.keys.back().time) return fail(at + ".keys: times must not go back");
                    b.keys.push_back(frame);
                }
                clip->curves.push_back(std::move(b));
            }
        } else if (key == "events" && it->is_array()) {
            for (size_t e = 0; e < it->size(); ++e) {
                const Json& j = (*it)[e];
                AnimationEvent ev;
                if (!j.is_object() || !j.contains("time") || !Number(j["time"], ev.time) || !j.value("function", Json()).is_string())
                    return fail("events[" + std::to_string(e) + "]: expected {\"time\", \"function\"}");
                ev.function = j["function"].get<std::string>();
                if (j.contains("parameter")) ev.parameter = j["parameter"];
                clip->events.push_back(std::move(ev));
            }
            // Stable, so events at the same time are sent in file order.
            std::stable_sort(clip->events.begin(), clip->events.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        } else if (key != "name" && key != "comment") {
            return fail("unknown or malformed field '" + key + "'");
        }
    }
    return clip;
}

// Does not return null: a failed load is cached too, as a clip without curves or events, so later
// calls get that clip without another read or log line.
std::shared_ptr<AnimationClip> AnimationClip::Find(const std::string& name) {
    static std::map<std::string, AnimationClipPtr> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    AnimationClipPtr clip;
    std::string error;
    Json doc;
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') error = "clip name '" + name + "' must stay inside content/clips";
    else if (SceneLoader::ReadJsonFile(File::Join(Application::contentPath(), "clips/" + name + ".json"), doc, error))
        clip = Parse(doc, name, error);
    if (!clip) {
        Log::Error("Anim: {}", error);
        clip = std::make_shared<AnimationClip>();
        clip->name = name;
    }
    return cache[name] = clip;
}

// With length 0.5, a time of 0.7 becomes 0.2 under Loop and 0.3 under PingPong, which runs back
// over the second half of a cycle of 1.0. Negative times give 0. Once and ClampForever agree here;
// Animation::Advance tells them apart.
float AnimationClip::WrapTime(float t) const {
    const float len = std::max(length, 1e-4f);
    switch (wrapMode) {
        case WrapMode::Loop: return std::fmod(std::max(t, 0.f), len);
        case WrapMode::PingPong: {
            const float m = std::fmod(std::max(t, 0.f), 2 * len);
            return m <= len ? m : 2 * len - m;
        }
        case WrapMode::Once:
        case WrapMode::ClampForever: return std::clamp(t, 0.f, len);
    }
    return t;
}

void AnimationClip::Sample(GameObject* root, float time, float weight, const Transform* under) const {
    if (!root) return;
    const float t = WrapTime(time);
    for (const CurveBinding& b : curves) {
        Transform* target = b.path.empty() ? root->transform() : root->transform()->Find(b.path);
        if (!target || (under && !target->IsChildOf(under))) continue;
        Apply(target->gameObject(), b.property, b.Evaluate(t), std::clamp(weight, 0.f, 1.f));
    }
}

// With Loop, length 0.5 and an event at 0.2, going from 0.4 to 1.3 covers passes 0 to 2 and sends
// it at 0.7 and 1.2. Since from is excluded and to included, back-to-back steps send an event on
// their border once. A zero or backward step sends nothing, and one call walks at most 1000
// passes.
void AnimationClip::FireEvents(GameObject* root, float from, float to) const {
    if (!root || events.empty() || !(to > from)) return;
    const float len = std::max(length, 1e-4f);
    const bool repeats = wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong;
    const long first = repeats ? static_cast<long>(std::floor(from / len)) : 0;
    const long last = repeats ? static_cast<long>(std::floor(to / len)) : 0;
    for (long pass = first; pass <= last && pass - first < 1000; ++pass)
        for (const AnimationEvent& e : events) {
            const float at = static_cast<float>(pass) * len + e.time;
            if (!(at > from && at <= to)) continue;
            // is_number also holds for integers, so this test comes first to keep a 3 an int. A
            // boolean, array, object or null parameter sends the message without an argument.
            if (e.parameter.is_number_integer()) root->SendMessage(e.function, e.parameter.get<int>());
            else if (e.parameter.is_number()) root->SendMessage(e.function, e.parameter.get<float>());
            else if (e.parameter.is_string()) root->SendMessage(e.function, e.parameter.get<std::string>());
            else root->SendMessage(e.function);
        }
}

}  // namespace dravik
