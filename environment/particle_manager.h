// environment/particle_manager.h
//
// A viewer for effect showcases: of its child objects one is shown at a
// time, named in a canvas text, and two buttons step through them.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/canvas.h"

#include <vector>

namespace dravik {

class ParticleManager : public Component {
    DRAVIK_COMPONENT(ParticleManager, Component)
public:
    int pLength = 0;
    int pCurrent = 0;
    Ref<Text> pText;
    int pTest = 0;
    std::vector<Ref<GameObject>> particles;
    bool disableObject = false;
    Ref<GameObject> goToDisable;

    void Start() override;
    void GoForward() { Step(1); }
    void GoBackward() { Step(-1); }
    static void Reflect(Reflector<ParticleManager>& r);

private:
    void Step(int by);
    void ShowCurrent();
};

}  // namespace dravik
