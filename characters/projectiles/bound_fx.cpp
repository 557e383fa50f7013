/*
 * Answers each collision with one random clip from a list, on a source that Start looks up on the
 * same object.
 */
#include "characters/projectiles/bound_fx.h"

#include "engine/audio/audio_fields.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_TYPE(BoundFX)

void BoundFX::Reflect(Reflector<BoundFX>& r) {
    r.Field("Audiosource", &BoundFX::Audiosource);
    r.Field("Sounds", &BoundFX::Sounds);
}

void BoundFX::Start() {
    if (!Audiosource) Audiosource = gameObject()->GetComponent<AudioSource>();
}

void BoundFX::OnCollisionEnter(const Collision&) {
    if (!Audiosource || Sounds.empty()) return;
    // Relies on Range leaving out its upper bound: three clips give 0, 1 or 2. An empty slot can
    // be drawn too.
    const AudioClipPtr& clip = Sounds[static_cast<size_t>(Random::Range(0, static_cast<int>(Sounds.size())))];
    if (clip) Audiosource->PlayOneShot(clip);
}

}  // namespace dravik
