// engine/anim/animation.h
//
// Legacy animation: named clips on an object, one default, each with its own
// state (time, speed, wrap mode, layer) and optional mixing transforms that
// limit a clip to a subtree (an upper-body overlay over a walk).
#pragma once

#include "engine/anim/animation_clip.h"
#include "engine/core/component.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class AnimationState {
public:
    AnimationClipPtr clip;
    std::string name;
    float time = 0, speed = 1.f, weight = 1.f;
    int layer = 0;
    WrapMode wrapMode = WrapMode::Once;
    bool enabled = false;
    float length() const { return clip ? clip->length : 0.f; }
    // Limits this clip to the transform and (with recursive) its descendants.
    void AddMixingTransform(Transform* mix, bool recursive = true);
    std::vector<Ref<Transform>> mixing;
};

class Animation final : public Component {
    DRAVIK_COMPONENT(Animation, Component)
public:
    std::vector<std::string> clips;  // names in content/clips
    std::string clip;                // the default; played on enable with playAutomatically
    bool playAutomatically = true;

    // Plays a clip from its start, stopping the others of its layer. False for an unknown name.
    bool Play(std::string_view name = {});
    void Stop();
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;
    // The state of a clip; null (and a warning once) for an unknown name.
    AnimationState* operator[](std::string_view name);
    void AddClip(AnimationClipPtr c, std::string_view name);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Advance(float dt);
    static void AdvanceAll(float dt);
    static void Reflect(Reflector<Animation>& r);

private:
    std::vector<AnimationState> states;
};

}  // namespace dravik
