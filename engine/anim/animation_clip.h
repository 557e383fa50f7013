// engine/anim/animation_clip.h
//
// A clip: curves on the reflected fields of a child (found by path) and
// events that send a method by name to the object's scripts. Clips are JSON
// in content/clips/:
//   {"length": 0.5, "wrapMode": "Once",
//    "curves": [{"path": "Arm", "property": "localEulerAngles.x", "keys": [[0, 0], [0.25, -80], [0.5, 0]]}],
//    "events": [{"time": 0.2, "function": "OnSwing"}]}
// Properties: localPosition.x|y|z, localEulerAngles.x|y|z, localScale.x|y|z,
// color.r|g|b|a (the renderer's material or the light), active, or
// Type.field for a number field of a component ("Light.intensity").
#pragma once

#include "engine/core/json.h"

#include <memory>
#include <string>
#include <vector>

namespace dravik {

class GameObject;
class Transform;

enum class WrapMode { Once, Loop, PingPong, ClampForever };

struct Keyframe {
    float time, value;
};

struct CurveBinding {
    std::string path;      // child path from the animated object; "" is itself
    std::string property;  // as listed above
    std::vector<Keyframe> keys;  // by time
    float Evaluate(float time) const;  // linear between keys, held past the ends
};

struct AnimationEvent {
    float time = 0;
    std::string function;
    Json parameter;  // null, a number or text
};

class AnimationClip {
public:
    std::string name;
    float length = 1.f;  // seconds
    WrapMode wrapMode = WrapMode::Once;
    std::vector<CurveBinding> curves;
    std::vector<AnimationEvent> events;  // by time

    // A clip of a JSON document; null with "file: field: why" when bad.
    static std::shared_ptr<AnimationClip> Parse(const Json& doc, const std::string& name, std::string& error);
    // content/clips/<name>.json, loaded once; a bad file logs once and gives an empty clip.
    static std::shared_ptr<AnimationClip> Find(const std::string& name);

    // Clip time of a playing time under the wrap mode.
    float WrapTime(float time) const;
    // Writes every curve at `time` (wrapped) into the object's tree; a weight
    // below 1 blends from the current values. `under` limits it to a subtree.
    void Sample(GameObject* root, float time, float weight = 1.f, const Transform* under = nullptr) const;
    // Sends every event whose time is passed going from `from` to `to`
    // (playing seconds, `from` excluded), once per pass, however long the step.
    void FireEvents(GameObject* root, float from, float to) const;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

}  // namespace dravik
