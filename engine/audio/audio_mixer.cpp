/*
 * Mixes a fixed table of voices into stereo blocks. Install hooks MixFrame into the Audio phase;
 * MixFrame decides how many frames are due, Mix clears the block and MixVoice adds each active
 * voice to it with the levels from Gains. Start, StopSource and the query methods work on the same
 * table without locks, so they must run on the thread that mixes. A voice is freed when its clip
 * ends, its source is gone or it is stopped.
 */
#include "engine/audio/audio_mixer.h"

#include "engine/audio/audio_source.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

#include <SDL2/SDL.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace dravik {

namespace {

// One playing sound. It shares ownership of its clip, so the samples outlive a change of the
// source's clip; the source itself is looked up again for every block. The position is fractional
// so that pitch can step between frames.
struct Voice {
    bool active = false;
    Ref<AudioSource> source;
    AudioClipPtr clip;
    double position = 0;  // frames into the clip
    float volumeScale = 1;
    bool oneShot = false;
};

std::array<Voice, AudioMixer::kVoices>& Voices() {
    static std::array<Voice, AudioMixer::kVoices> v;
    return v;
}

SDL_AudioDeviceID device = 0;
constexpr double kAheadSeconds = 0.05;

float SafeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
float SafePitch(float p) { return std::isfinite(p) ? std::clamp(p, 0.01f, 4.f) : 1.f; }

// Per-channel gains of a voice this block.
void Gains(const AudioSource& s, float volumeScale, float& left, float& right) {
    // Read anew for each block, so changes to volume, mute or pitch reach voices already playing.
    float g = SafeVolume(s.volume) * SafeVolume(volumeScale) * SafeVolume(AudioListener::volume);
    if (s.mute) g = 0;
    const float blend = std::isfinite(s.spatialBlend) ? std::clamp(s.spatialBlend, 0.f, 1.f) : 0.f;
    AudioListener* ears = AudioListener::current();
    // With no listener a 3D source has no direction or distance, so it plays as 2D at full gain.
    if (blend <= 0.f || !ears) {
        left = right = g;
        return;
    }
    const glm::vec3 offset = s.transform()->position() - ears->transform()->position();
    const float distance = glm::length(offset);
    const float att = AudioMixer::Attenuation(distance, s.minDistance, s.maxDistance);
    // A source on top of the listener has no direction; the distance test avoids dividing by zero
    // and leaves it centred.
    const float side = distance > 1e-4f ? std::clamp(glm::dot(offset / distance, ears->transform()->right()), -1.f, 1.f) : 0.f;
    // Equal power: cos and sin of a quarter turn across the stereo field.
    const float angle = (side + 1.f) * glm::quarter_pi<float>();
    // The root of two brings the centre back to unity: 0.7071 * 1.4142 = 1 on both sides, level
    // with a 2D sound. Fully right gives 0 on the left and about 1.414 on the right.
    const float l3 = att * std::cos(angle) * glm::root_two<float>(), r3 = att * std::sin(angle) * glm::root_two<float>();
    left = g * ((1.f - blend) + blend * l3);
    right = g * ((1.f - blend) + blend * r3);
}

// Adds to the buffer rather than overwriting it, and returns false when the voice has nothing more
// to play and its slot can be freed.
bool MixVoice(Voice& v, float* out, int frames) {
    const AudioSource* s = v.source.get();
    if (!s || !v.clip || v.clip->frames() == 0) return false;
    float left = 0, right = 0;
    Gains(*s, v.volumeScale, left, right);
    const double step = SafePitch(s->pitch);
    const int n = v.clip->frames(), ch = v.clip->channels;
    const float* data = v.clip->samples.data();
    // A one-shot ends after one pass even when its source is set to loop.
    const bool loop = s->loop && !v.oneShot;
    for (int f = 0; f < frames; ++f) {
        if (v.position >= n) {
            if (!loop) return false;
            // Keeps the overshoot so that looping stays in time: position 100.5 in a 100-frame
            // clip continues at 0.5.
            v.position = std::fmod(v.position, static_cast<double>(n));
        }
        const int i = static_cast<int>(v.position);
        const float t = static_cast<float>(v.position - i);
        // A loop blends its last frame into its first, which smooths the seam; otherwise the last
        // frame is held.
        const int j = i + 1 < n ? i + 1 : (loop ? 0 : i);
        const float a0 = data[i * ch], b0 = data[j * ch];
        // With one channel this reads the same sample as the left side, with two the one after it.
        const float a1 = data[i * ch + ch - 1], b1 = data[j * ch + ch - 1];
        out[f * 2] += (a0 + (b0 - a0) * t) * left;
        out[f * 2 + 1] += (a1 + (b1 - a1) * t) * right;
        v.position += step;
    }
    return true;
}

}  // namespace

// With a minimum of 1 and a maximum of 500, distance 2 gives (0.5 - 0.002) / 0.998, about 0.499.
float AudioMixer::Attenuation(float d, float minD, float maxD) {
    minD = std::isfinite(minD) ? std::max(minD, 1e-3f) : 1.f;
    // Keeps a finite maximum just above the minimum, so the divisor 1 - floorGain does not become
    // zero.
    maxD = std::isfinite(maxD) ? std::max(maxD, minD * 1.0001f) : 500.f;
    // Written as a negation so that a NaN distance also lands here and gives full gain.
    if (!(d > minD)) return 1.f;
    if (d >= maxD) return 0.f;
    // min / distance, shifted and scaled so it reaches exactly zero at maxDistance.
    const float floorGain = minD / maxD;
    return (minD / d - floorGain) / (1.f - floorGain);
}

void AudioMixer::Install(bool openDevice) {
    // A second call does nothing, whatever its argument; a second hook would mix twice per frame.
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (openDevice) {
        std::string why;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            SDL_AudioSpec want{}, have{};
            want.freq = kFrequency;
            want.format = AUDIO_F32SYS;
            want.channels = 2;
            want.samples = 1024;
            // Allowing no changes makes SDL convert to the requested format itself, so the mixer
            // can rely on 48 kHz float stereo. Devices open paused, hence the unpause after it.
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!device) why = SDL_GetError();
            else SDL_PauseAudioDevice(device, 0);
        }
        if (!device) Log::Warning("Audio: no output device ({}); sound is muted", why);
    }
    // Hooked even without a device, so voices still advance and finish.
    Frame::AddHook(FramePhase::Audio, [] { MixFrame(); });
}

bool AudioMixer::hasDevice() { return device != 0; }

void AudioMixer::Mix(float* out, int frames) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.f);
    for (Voice& v : Voices())
        if (v.active && !MixVoice(v, out, frames)) v = Voice{};
}

void AudioMixer::MixFrame() {
    static std::vector<float> block;
    int frames = 0;
    if (device) {
        // Tops the queue up to 0.05 * 48000 = 2400 frames: with 1600 still queued, 800 are mixed.
        const int queued = static_cast<int>(SDL_GetQueuedAudioSize(device) / (2 * sizeof(float)));
        frames = std::max(0, static_cast<int>(kAheadSeconds * kFrequency) - queued);
    } else {
        // Carries the fraction of a frame over to the next call; otherwise 333.33 due frames would
        // lose a third of a frame each time.
        pendingFrames += Time::unscaledDeltaTime() * kFrequency;
        frames = static_cast<int>(pendingFrames);
        pendingFrames -= frames;
    }
    if (frames <= 0) return;
    block.resize(static_cast<size_t>(frames) * 2);
    Mix(block.data(), frames);
    if (device) {
        SDL_QueueAudio(device, block.data(), static_cast<Uint32>(block.size() * sizeof(float)));
    } else if (nullOutput.size() < static_cast<size_t>(kFrequency) * 2 * 600) {
        // Stops growing once ten minutes of stereo are stored.
        nullOutput.insert(nullOutput.end(), block.begin(), block.end());
    }
}

int AudioMixer::activeVoices() {
    int n = 0;
    for (const Voice& v : Voices()) n += v.active ? 1 : 0;
    return n;
}

void AudioMixer::Reset() {
    Voices().fill(Voice{});
    nullOutput.clear();
    pendingFrames = 0;
}

void AudioMixer::Start(AudioSource* source, const AudioClipPtr& clip, float volumeScale, bool oneShot) {
    if (!source || !clip) return;
    auto& voices = Voices();
    // Play restarts a source's main voice, while one-shots overlap it and each other.
    if (!oneShot) StopSource(source);
    Voice* slot = nullptr;
    for (Voice& v : voices)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Every voice busy: the one furthest into its sound gives way.
        slot = &*std::max_element(voices.begin(), voices.end(), [](const Voice& a, const Voice& b) { return a.position < b.position; });
    }
    *slot = Voice{true, source, clip, 0.0, volumeScale, oneShot};
}

// One-shots are left alone and play on to their end.
void AudioMixer::StopSource(const AudioSource* source) {
    for (Voice& v : Voices())
        if (v.active && v.source.get() == source && !v.oneShot) v = Voice{};
}

bool AudioMixer::IsPlaying(const AudioSource* source) {
    for (const Voice& v : Voices())
        if (v.active && v.source.get() == source && !v.oneShot) return true;
    return false;
}

float AudioMixer::TimeOf(const AudioSource* source) {
    // Seconds of clip material, not time elapsed: position 24000 is 0.5 whatever the pitch.
    for (const Voice& v : Voices())
        if (v.active && v.source.get() == source && !v.oneShot) return static_cast<float>(v.position / kFrequency);
    return 0.f;
}

}  // namespace dravik
