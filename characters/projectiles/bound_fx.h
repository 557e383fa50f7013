// characters/projectiles/bound_fx.h
//
// Collision sounds of a bouncing object: each contact plays one of its
// clips, picked at random, through its sound source. No source, or no
// clips, stays silent.
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <vector>

namespace dravik {

class AudioSource;

class BoundFX : public Component {
    DRAVIK_COMPONENT(BoundFX, Component)
public:
    Ref<AudioSource> Audiosource;  // found at start when unset
    std::vector<AudioClipPtr> Sounds;

    static void Reflect(Reflector<BoundFX>& r);
    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace dravik
