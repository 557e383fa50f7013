// One second of 48 kHz stereo from 32 looping 3D voices at mixed pitch.
// The goal is 3 % of one core: 30 ms per iteration.
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dravik {
namespace {

void BM_Mixer32Voices(benchmark::State& state) {
    std::vector<float> tone(48000);
    // A step of 0.05 radians per sample is about 382 Hz at 48 kHz.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(static_cast<float>(i) * 0.05f) * 0.5f;
    const AudioClipPtr clip = AudioClip::Create("tone", tone, 1, AudioClip::kFrequency);
    GameObject::Create("Ears")->AddComponent<AudioListener>();
    for (int i = 0; i < AudioMixer::kVoices; ++i) {
        GameObject* go = GameObject::Create("Voice");
        // Places the voices on a circle of radius 20 round the origin, 0.7 radians apart, so they
        // differ in direction but not in distance from it.
        go->transform()->SetPosition({std::sin(i * 0.7f) * 20.f, 0, std::cos(i * 0.7f) * 20.f});
        auto* s = go->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = clip;
        s->loop = true;
        s->spatialBlend = 1.f;
        // With 32 voices the pitch runs from 0.5 to 2.05.
        s->pitch = 0.5f + 0.05f * static_cast<float>(i);
        s->Play();
    }
    std::vector<float> block(1024 * 2);
    for (auto _ : state) {
        // 48000 frames make 46 full blocks of 1024 and a last one of 896, which the min below cuts
        // to size.
        for (int done = 0; done < AudioClip::kFrequency; done += 1024) {
            AudioMixer::Mix(block.data(), std::min(1024, AudioClip::kFrequency - done));
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.counters["voices"] = AudioMixer::activeVoices();
    // The benchmark library may call this function several times, so each call must leave no
    // voices or objects to the next.
    AudioMixer::Reset();
    Frame::ResetAll();
}
BENCHMARK(BM_Mixer32Voices)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace dravik
