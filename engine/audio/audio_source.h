// engine/audio/audio_source.h
//
// AudioSource plays clips from its object: 2D (spatialBlend 0) or 3D with
// inverse-distance attenuation (min / distance) faded to silence at
// maxDistance, panned by where it is from the listener. AudioListener: the
// ears; the last one enabled hears.
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

#include <glm/vec3.hpp>

namespace dravik {

class AudioSource final : public Component {
    DRAVIK_COMPONENT(AudioSource, Component)
public:
    AudioClipPtr clip;
    float volume = 1.f;  // 0-1; a value that is not finite reads as 0
    float pitch = 1.f;   // playback speed; clamped to 0.01-4, not finite reads as 1
    bool loop = false;
    bool playOnAwake = true;  // plays when enabled
    float spatialBlend = 0.f; // 0 2D, 1 3D
    float minDistance = 1.f, maxDistance = 500.f;
    bool mute = false;

    void Play();
    void Stop();
    bool isPlaying() const;
    float time() const;  // seconds into the clip
    // Plays a clip once over whatever this source plays; the source's volume applies.
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.f);
    // A temporary 3D source at a point that goes when the clip ends.
    static void PlayClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume = 1.f);

    void OnEnable() override;
    void OnDisable() override;
    static void Reflect(Reflector<AudioSource>& r);
};

class AudioListener final : public Component {
    DRAVIK_COMPONENT(AudioListener, Component)
public:
    void OnEnable() override;
    void OnDisable() override;
    static AudioListener* current();  // the last enabled, or null
    static inline float volume = 1.f; // master volume
};

}  // namespace dravik
