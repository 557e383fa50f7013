/*
 * Turns RIFF WAVE bytes into float clips at the mixer's rate, and clips back into 16-bit WAV
 * bytes. A named sound goes from LoadContentClip through LoadWav to DecodeWav, which checks the
 * header before Sample converts each value and Create resamples the result. The lower steps report
 * failure with a null clip and an error text; LoadContentClip logs that text and substitutes
 * silence, so its callers need no error path. Its cache is the one piece of state kept between
 * calls.
 */
#include "engine/audio/audio_clip.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace dravik {

namespace {

// Does no bounds check: the caller must know that four bytes exist at the offset. Each byte passes
// through uint8_t because a signed char of 0x80 would otherwise widen to 0xFFFFFF80 and overwrite
// the higher bytes.
uint32_t U32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(std::string_view b, size_t at) { return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// Expects a bit depth and float flag that DecodeWav has already accepted; the default case takes
// whatever is left, which is 32-bit integer PCM.
float Sample(std::string_view b, size_t at, int bits, bool isFloat) {
    if (isFloat) {
        float f;
        const uint32_t u = U32(b, at);
        std::memcpy(&f, &u, 4);
        // A NaN or infinity would spread through every sum it is mixed into, so it becomes silence
        // here.
        return std::isfinite(f) ? std::clamp(f, -1.f, 1.f) : 0.f;
    }
    switch (bits) {
        // 8-bit WAV samples are unsigned with silence at 128, so 0 gives -1 and 255 gives about
        // 0.992.
        case 8: return (static_cast<float>(uint8_t(b[at])) - 128.f) / 128.f;
        case 16: return static_cast<float>(static_cast<int16_t>(U16(b, at))) / 32768.f;
        case 24: {
            int32_t v = int32_t(uint8_t(b[at])) | int32_t(uint8_t(b[at + 1])) << 8 | int32_t(uint8_t(b[at + 2])) << 16;
            // Extends the sign of a 24-bit value by hand: 0xFFFFFF is 16777215, less 16777216
            // gives -1.
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.f;
        }
        default: return static_cast<float>(static_cast<int32_t>(U32(b, at))) / 2147483648.f;
    }
}

}  // namespace

// Null means a channel count or rate out of range; empty samples are accepted and give a clip of
// zero frames. Samples beyond the last whole frame are dropped on both paths.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int channels, int frequency) {
    if (channels < 1 || channels > 2 || frequency < 1000 || frequency > 384000) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels = channels;
    const size_t inFrames = samples.size() / static_cast<size_t>(channels);
    if (frequency == kFrequency) {
        samples.resize(inFrames * static_cast<size_t>(channels));
        clip->samples = std::move(samples);
        return clip;
    }
    // Linear resampling is enough for the game's generated sounds.
    const double step = static_cast<double>(frequency) / kFrequency;
    // Counts the output frames whose source position does not pass the last input frame. Five
    // frames at 24000 Hz have a step of 0.5, so 4 / 0.5 + 1 = 9 frames, the last landing on input
    // frame 4. Zero frames are handled apart because inFrames - 1 would wrap around.
    const size_t outFrames = inFrames ? static_cast<size_t>(std::floor((inFrames - 1) / step)) + 1 : 0;
    clip->samples.resize(outFrames * static_cast<size_t>(channels));
    for (size_t f = 0; f < outFrames; ++f) {
        const double at = f * step;
        const size_t i = static_cast<size_t>(at);
        const float t = static_cast<float>(at - i);
        for (int c = 0; c < channels; ++c) {
            const float a = samples[i * channels + c];
            // The last input frame has no successor, so it is blended with itself instead of
            // reading past the end.
            const float b = i + 1 < inFrames ? samples[(i + 1) * channels + c] : a;
            clip->samples[f * channels + c] = a + (b - a) * t;
        }
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::DecodeWav(std::string_view b, const std::string& name, std::string& error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        error = name + ": " + why;
        return nullptr;
    };
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return fail("not a RIFF WAVE file");
    int format = 0, channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    std::string_view data;
    // Chunks may come in any order and unknown ones are skipped, so the checks on format and data
    // wait until the whole file has been walked.
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string_view id = b.substr(at, 4);
        const uint32_t size = U32(b, at + 4);
        // The loop condition guarantees at + 8 <= b.size(), so this subtraction cannot wrap, while
        // adding a huge size to the offset could on a 32-bit size_t.
        if (size > b.size() - at - 8) return fail("chunk '" + std::string(id) + "' runs past the end of the file");
        const std::string_view body = b.substr(at + 8, size);
        if (id == "fmt ") {
            if (size < 16) return fail("fmt chunk too short");
            // A rate too large for int turns negative in the cast and is then refused by the range
            // check below.
            format = U16(body, 0), channels = U16(body, 2), rate = static_cast<int>(U32(body, 4)), bits = U16(body, 14);
            if (format == 0xFFFE && size >= 26) format = U16(body, 24);  // extensible: the sub-format's code
            haveFormat = true;
        } else if (id == "data") {
            data = body;
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a
        // 5-byte chunk advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    if (!haveFormat) return fail("no fmt chunk");
    // A null pointer means no data chunk was met; a present but empty one has a valid pointer and
    // decodes to an empty clip.
    if (data.data() == nullptr) return fail("no data chunk");
    const bool isFloat = format == 3;
    if (format != 1 && !isFloat) return fail("format " + std::to_string(format) + " is not PCM or float");
    if (channels < 1 || channels > 2) return fail("fmt.channels " + std::to_string(channels) + " (1 or 2)");
    if (rate < 1000 || rate > 384000) return fail("fmt.sampleRate " + std::to_string(rate));
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return fail("fmt.bitsPerSample " + std::to_string(bits));
    const size_t bytesPer = static_cast<size_t>(bits / 8);
    // Keeps whole frames only. Ten bytes of 16-bit stereo hold 5 samples, 5 / 2 is 2 frames, so 4
    // samples are read and the last two bytes ignored.
    const size_t count = data.size() / bytesPer / static_cast<size_t>(channels) * static_cast<size_t>(channels);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = Sample(data, i * bytesPer, bits, isFloat);
    return Create(name, std::move(samples), channels, rate);
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& path, std::string& error) {
    std::string readError;
    const auto bytes = File::ReadAll(path, &readError);
    if (!bytes) return error = path + ": " + readError, nullptr;
    return DecodeWav(*bytes, path, error);
}

std::string AudioClip::EncodeWav(const AudioClip& clip) {
    const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 44 bytes of headers in all, less 8, is 36.
    Put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, static_cast<uint16_t>(clip.channels));
    Put32(s, kFrequency);
    Put32(s, static_cast<uint32_t>(kFrequency * clip.channels * 2));
    Put16(s, static_cast<uint16_t>(clip.channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    // Scaling by 32767 keeps +1 inside int16_t, where 32768 would overflow. Sample divides by
    // 32768, so a full-scale 1.0 comes back as about 0.99997.
    for (float v : clip.samples) Put16(s, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f))));
    return s;
}

AudioClipPtr LoadContentClip(const std::string& name) {
    // The map holds a reference to each clip for the life of the process, and failed names are
    // stored too, which is why an error is logged once per name.
    static std::map<std::string, AudioClipPtr> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    AudioClipPtr clip;
    std::string error;
    // The empty test must come first, since name[0] is read last. Any ".." is refused, even inside
    // a longer word such as "a..b".
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') {
        Log::Error("Audio: sound name '{}' must stay inside content/sounds", name);
    } else if (!(clip = AudioClip::LoadWav(File::Join(Application::contentPath(), "sounds/" + name + ".wav"), error))) {
        Log::Error("Audio: {}", error);
    }
    // 480 mono frames are 10 ms of silence.
    if (!clip) clip = AudioClip::Create(name, std::vector<float>(480, 0.f), 1, AudioClip::kFrequency);
    return cache[name] = clip;
}

}  // namespace dravik
