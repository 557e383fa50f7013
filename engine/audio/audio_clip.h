// engine/audio/audio_clip.h
//
// A sound in memory: float samples at the mixer's 48 kHz, mono or stereo
// interleaved. WAV files go through a checked reader (every chunk length and
// format field is checked against the bytes) and are resampled on load.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class AudioClip {
public:
    static constexpr int kFrequency = 48000;

    std::string name;
    int channels = 1;
    std::vector<float> samples;  // interleaved, -1 to 1

    int frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    float length() const { return static_cast<float>(frames()) / kFrequency; }  // seconds

    // Samples at another rate are resampled to 48 kHz; channels must be 1 or 2.
    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> samples, int channels, int frequency);
    // PCM 8, 16, 24 or 32 bit, or 32-bit float; null with "file: why" in `error` when bad.
    static std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, const std::string& name, std::string& error);
    static std::shared_ptr<AudioClip> LoadWav(const std::string& path, std::string& error);
    // 16-bit PCM bytes of a clip, for the content generator.
    static std::string EncodeWav(const AudioClip& clip);
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// content/sounds/<name>.wav, loaded once; a bad file logs once and gives a
// short silent placeholder.
AudioClipPtr LoadContentClip(const std::string& name);

}  // namespace dravik
