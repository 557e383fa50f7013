/*
 * Computes each sound sample by sample from a formula of time and returns the finished clips.
 * AllSounds hands Make a name, a length and a wave function; Make calls the function once per
 * sample in time order, limits the result and wraps it as a mono clip. The order matters because
 * the noise source and the low-pass filters carry state from one sample to the next.
 */
#include "content/generator/sounds.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace dravik::content {

namespace {

constexpr float kRate = AudioClip::kFrequency;
constexpr float kPi = 3.14159265f;

// Repeatable white noise: the same file on every run.
struct NoiseSource {
    // The seed must not be zero: shifts and xors of zero give zero again, and the noise would be
    // constant.
    uint32_t state = 0x12345678u;
    float Next() {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        // Dividing by 2^31 maps the 32-bit state to 0..2, and taking 1 away centres it on zero.
        return static_cast<float>(state) / 2147483648.f - 1.f;
    }
};

// Every clip gets a fresh noise source, so changing or reordering one sound leaves the noise of
// the others as it was.
AudioClipPtr Make(const char* name, float seconds, const std::function<float(float t, NoiseSource&)>& wave) {
    NoiseSource noise;
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    // tanh bends loud peaks smoothly into -1..1 instead of cutting them off. The gun can reach
    // about 2.1, which comes out near 0.97.
    for (size_t i = 0; i < s.size(); ++i) s[i] = std::tanh(wave(static_cast<float>(i) / kRate, noise));
    return AudioClip::Create(name, std::move(s), 1, AudioClip::kFrequency);
}

float Decay(float t, float rate) { return std::exp(-t * rate); }

// One-pole low-pass over noise, for rumbles and wind.
struct LowPass {
    float y = 0;
    // Moves `y` the fraction `a` of the way to the input; a smaller `a` gives a duller sound. With
    // 0.05 a steady input of 1 yields 0.05, then 0.0975.
    float Step(float x, float a) { return y += (x - y) * a; }
};

}  // namespace

std::vector<AudioClipPtr> AllSounds() {
    // The filters live out here because their memory must last across the calls for one sound.
    // Make finishes with the function before it returns, so capturing by reference holds.
    LowPass rumble, wind, skid;
    return {
        Make("footstep", 0.15f, [](float t, NoiseSource& n) { return n.Next() * Decay(t, 40) * 0.6f; }),
        Make("gun", 0.35f, [](float t, NoiseSource& n) { return (n.Next() * 0.9f + std::sin(2 * kPi * 90 * t) * 0.6f) * Decay(t, 14) * 1.4f; }),
        Make("explosion", 1.4f, [&rumble](float t, NoiseSource& n) { return rumble.Step(n.Next(), 0.05f) * 6.f * Decay(t, 2.5f); }),
        Make("pain", 0.4f, [](float t, NoiseSource&) {
            // Since f is multiplied by t again in the phase, the heard pitch falls twice as fast
            // as f, from 420 to 180 Hz over 0.4 seconds.
            const float f = 420 - 300 * t;
            return std::sin(2 * kPi * f * t) * std::sin(kPi * t / 0.4f) * 0.7f;
        }),
        Make("zombie", 0.9f, [](float t, NoiseSource& n) {
            const float f = 95 + 12 * std::sin(2 * kPi * 3 * t);
            return (std::sin(2 * kPi * f * t) + 0.5f * std::sin(2 * kPi * 2 * f * t) + n.Next() * 0.15f) * std::sin(kPi * t / 0.9f) * 0.6f;
        }),
        Make("cow", 0.9f, [](float t, NoiseSource&) {
            const float f = 140 - 20 * t;
            return (std::sin(2 * kPi * f * t) + 0.3f * std::sin(2 * kPi * 3 * f * t)) * std::sin(kPi * t / 0.9f) * 0.6f;
        }),
        Make("wolf", 1.0f, [](float t, NoiseSource&) {
            const float f = 480 + 180 * std::sin(kPi * t);
            return std::sin(2 * kPi * f * t) * std::sin(kPi * t) * 0.5f;
        }),
        // Loops are whole cycles of their tones so they join without a click.
        Make("engine_loop", 0.5f, [](float t, NoiseSource&) {
            // In half a second the tones complete 30, 60 and 15 cycles.
            return (std::sin(2 * kPi * 60 * t) * 0.6f + std::sin(2 * kPi * 120 * t) * 0.3f + std::sin(2 * kPi * 30 * t) * 0.3f) * 0.7f;
        }),
        Make("skid_loop", 0.5f, [&skid](float t, NoiseSource& n) { return (n.Next() - skid.Step(n.Next(), 0.3f)) * 0.35f; }),
        Make("wind_loop", 1.0f, [&wind](float t, NoiseSource& n) {
            // The gust level makes one full cycle per second between 0.4 and 1, so it matches at
            // both ends.
            return wind.Step(n.Next(), 0.02f) * 3.f * (0.7f + 0.3f * std::sin(2 * kPi * t));
        }),
        Make("click", 0.05f, [](float t, NoiseSource&) { return std::sin(2 * kPi * 1800 * t) * Decay(t, 90) * 0.6f; }),
        Make("pickup", 0.2f, [](float t, NoiseSource&) { return std::sin(2 * kPi * (600 + 1200 * t) * t) * Decay(t, 12) * 0.6f; }),
        Make("chop", 0.2f, [](float t, NoiseSource& n) { return (n.Next() * 0.5f + std::sin(2 * kPi * 220 * t)) * Decay(t, 25) * 0.8f; }),
    };
}

}  // namespace dravik::content
