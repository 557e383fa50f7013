// engine/core/frame.h
//
// One frame, in this order:
//   1. Input, then Network hooks (poll events, pump the network)
//   2. fixed steps as the fixed clock needs (capped): FixedUpdate, then the
//      PhysicsStep and PhysicsCallbacks hooks
//   3. Start for components not started yet, then Update
//   4. routines waiting for the next frame, for seconds or until a condition
//   5. Animation hooks
//   6. LateUpdate
//   7. Audio hooks
//   8. Render hooks (scene, then canvas, then the immediate-mode GUI)
//   9. routines waiting for the end of the frame
//  10. destroyed objects are removed, a level asked for loads, then Flush
//      hooks (queued network sends)
// Engine layers plug into their phase with AddHook; the game never does.
#pragma once

#include <functional>
#include <string>

namespace dravik {

enum class FramePhase {
    Input,
    Network,
    PhysicsStep,
    PhysicsCallbacks,
    Animation,
    Audio,
    Render,
    Flush,
    Quit,  // once, when the application quits (after OnApplicationQuit)
};

class Frame {
public:
    // Hooks of one phase run by ascending order, then by adding order.
    static int AddHook(FramePhase phase, std::function<void()> hook, int order = 0);
    static void RemoveHook(int id);

    // One frame; the clock moves by `seconds` (unscaled).
    static void Step(double seconds);
    // One frame of 1 / Application::targetFrameRate seconds (unpaced runs, tests).
    static void Step();
    static void Steps(int count) {
        for (int i = 0; i < count; ++i) Step();
    }

    // Runs until Application::Quit (or `maxFrames` frames when > 0). Paced to
    // targetFrameRate on the wall clock unless `unpaced`.
    static void Run(int maxFrames, bool unpaced);

    // OnApplicationQuit to every active component, then the Quit hooks. Once.
    static void Quit();

    // Back to a fresh process: objects, routines, templates, clock (tests).
    static void ResetAll();
};

}  // namespace dravik
