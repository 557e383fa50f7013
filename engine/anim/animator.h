// engine/anim/animator.h
//
// A state machine of clips, read from content/controllers/<name>.json:
// typed parameters and triggers, layers of named states, transitions with
// conditions, exit time and cross-fade, and transitions from any state.
//   {"parameters": [{"name": "Speed", "type": "float"}, {"name": "Attack", "type": "trigger"}],
//    "layers": [{"name": "Base", "defaultState": "Idle",
//      "states": [{"name": "Idle", "clip": "idle", "speed": 1}],
//      "transitions": [{"from": "Idle", "to": "Walk", "duration": 0.2, "hasExitTime": false,
//                       "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.1}]}],
//      "anyState": [{"to": "Die", "conditions": [{"parameter": "Dead", "mode": "If"}]}]}]}
// Modes: If, IfNot (bools and triggers), Greater, Less, Equals, NotEqual.
#pragma once

#include "engine/anim/animation_clip.h"
#include "engine/core/component.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

struct AnimatorController;

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;  // 1 per pass over the clip
    float length = 0;
    bool IsName(std::string_view n) const { return name == n; }
};

class Animator final : public Component {
    DRAVIK_COMPONENT(Animator, Component)
public:
    std::string controller;  // name in content/controllers
    float speed = 1.f;

    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;

    bool IsInTransition(int layer) const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // Jumps to a state of a layer at once.
    void Play(std::string_view state, int layer = 0);

    // Reads the controller; false (and the animator stays idle) when bad.
    bool LoadController(const Json& doc, const std::string& name, std::string& error);
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Advance(float dt);  // the Animation phase
    static void Reflect(Reflector<Animator>& r);

    Animator();
    ~Animator() override;

private:
    struct Param;
    struct LayerState;
    Param* FindParam(std::string_view name, int type) const;
    void StepLayer(size_t layer, float dt);
    std::shared_ptr<const AnimatorController> graph;
    mutable std::vector<Param> params;
    std::vector<LayerState> layers;
};

// Drives every enabled Animator and Animation in the Animation phase.
class AnimationSystem {
public:
    static void Install();
};

}  // namespace dravik
