/*
 * Passes playback on to AudioMixer with the source's own pointer as the key, so a source holds
 * settings and asks the mixer whether and where it is playing. Enabling may start the clip and
 * disabling stops it. Enabled listeners share one list in the order they were enabled, and its
 * last entry is the current one.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_fields.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

#include <algorithm>
#include <vector>

namespace dravik {

DRAVIK_TYPE(AudioSource)
DRAVIK_TYPE(AudioListener)

namespace {
std::vector<AudioListener*>& Listeners() {
    static std::vector<AudioListener*> list;
    return list;
}
}  // namespace

void AudioSource::Reflect(Reflector<AudioSource>& r) {
    r.Field("clip", &AudioSource::clip).Field("volume", &AudioSource::volume).Field("pitch", &AudioSource::pitch);
    r.Field("loop", &AudioSource::loop).Field("playOnAwake", &AudioSource::playOnAwake);
    r.Field("spatialBlend", &AudioSource::spatialBlend).Field("minDistance", &AudioSource::minDistance);
    r.Field("maxDistance", &AudioSource::maxDistance).Field("mute", &AudioSource::mute);
}

void AudioSource::Play() { AudioMixer::Start(this, clip, 1.f, false); }
void AudioSource::Stop() { AudioMixer::StopSource(this); }
bool AudioSource::isPlaying() const { return AudioMixer::IsPlaying(this); }
float AudioSource::time() const { return AudioMixer::TimeOf(this); }
void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) { AudioMixer::Start(this, oneShot, volumeScale, true); }

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}
void AudioSource::OnDisable() { Stop(); }

void AudioSource::PlayClipAtPoint(const AudioClipPtr& c, const glm::vec3& position, float volume) {
    if (!c) return;
    GameObject* go = GameObject::Create("One shot audio");
    go->transform()->SetPosition(position);
    // If this enables the source at once, OnEnable plays nothing because `clip` is still null; the
    // explicit Play below starts the sound.
    auto* s = go->AddComponent<AudioSource>();
    s->clip = c;
    s->volume = volume;
    s->spatialBlend = 1.f;
    s->playOnAwake = false;
    s->Play();
    // Pitch stays 1, so length() is the playing time: a 2 s clip goes after 2.05 s.
    Scene::Destroy(go, c->length() + 0.05f);
}

void AudioListener::OnEnable() { Listeners().push_back(this); }
// Removes the listener wherever it stands, so disabling the newest hands hearing back to the one
// enabled before it.
void AudioListener::OnDisable() { std::erase(Listeners(), this); }
AudioListener* AudioListener::current() { return Listeners().empty() ? nullptr : Listeners().back(); }

}  // namespace dravik
