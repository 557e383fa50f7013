/*
 * Adds both audio components to the type registry; run it before loading scenes that name them.
 */
#include "engine/audio/audio_types.h"

#include "engine/audio/audio_source.h"
#include "engine/core/type_info.h"

namespace dravik {
void RegisterAudioTypes() {
    Types::Register<AudioSource>();
    Types::Register<AudioListener>();
}
}  // namespace dravik
