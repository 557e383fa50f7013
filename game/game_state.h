// game/game_state.h
//
// The pause of a level: Escape freezes the game (the time scale drops to
// 0.0001 and the cursor shows) and resumes it. The pause is the time scale
// itself, so anything that reads Time sees it. In a scene with an in-game
// menu the menu takes Escape and pauses through here. The block tools below ask for
// it through PlayState, which this component plugs into while it lives.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class GameState : public Component {
    DRAVIK_COMPONENT(GameState, Component)
public:
    static constexpr float kPausedTimeScale = 0.0001f;

    // The first GameState of the scene, found when first asked for.
    static GameState* Instance();

    static bool IsPause();
    static void SetPause(bool paused);
    static bool IsPlaying() { return !IsPause(); }
    static void SetPlaying(bool playing) { SetPause(!playing); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static inline Ref<GameState> instance;
};

}  // namespace dravik
