// engine/audio/audio_mixer.h
//
// Our own mixer, run on the main thread in the Audio phase: 32 voices mixed
// to 48 kHz stereo and queued to the SDL device about 50 ms ahead. No audio
// thread and no locks: if a frame comes late the device plays a gap, the game
// never waits. Without a device the mixer renders the frame's samples into a
// buffer that tests read.
#pragma once

#include "engine/audio/audio_clip.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

class AudioSource;

class AudioMixer {
public:
    static constexpr int kVoices = 32;
    static constexpr int kFrequency = AudioClip::kFrequency;

    // Adds the Audio phase (once); with `openDevice` tries the SDL device and
    // logs "Audio: no output device (<reason>); sound is muted" when it fails.
    static void Install(bool openDevice);
    static bool hasDevice();

    // Mixes `frames` stereo frames into `out` (2 * frames floats), moving the voices on.
    static void Mix(float* out, int frames);
    // The Audio phase: the frame's share of samples to the device or the null buffer.
    static void MixFrame();

    // What the null device received (interleaved stereo), for tests.
    static const std::vector<float>& NullOutput() { return nullOutput; }
    static void ClearNullOutput() { nullOutput.clear(); }
    static int activeVoices();
    static void Reset();  // silence, no voices (tests)

    // Voices (the sources call these).
    static void Start(AudioSource* source, const AudioClipPtr& clip, float volumeScale, bool oneShot);
    static void StopSource(const AudioSource* source);
    static bool IsPlaying(const AudioSource* source);
    static float TimeOf(const AudioSource* source);

    // Gain of a 3D source at a distance, before panning.
    static float Attenuation(float distance, float minDistance, float maxDistance);

private:
    static inline std::vector<float> nullOutput;
    static inline double pendingFrames = 0;
};

}  // namespace dravik
