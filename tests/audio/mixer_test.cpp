// The mixer on the null device: what a listener hears from sources placed
// around it, and the WAV reader on good and broken files.
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "tests/testing/testing.h"

#include <cmath>
#include <random>

namespace dravik::testing {
namespace {

class MixerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AudioMixer::Install(false);
        AudioMixer::Reset();
        GameObject* ears = GameObject::Create("Ears");
        ears->AddComponent<AudioListener>();
    }
    void TearDown() override {
        AudioMixer::Reset();
        EngineTest::TearDown();
    }
    // A steady level, so every output sample is gain times the level.
    static AudioClipPtr Level(float level, int frames = 48000) {
        return AudioClip::Create("level", std::vector<float>(static_cast<size_t>(frames), level), 1, AudioClip::kFrequency);
    }
    static AudioSource* Source(glm::vec3 at, AudioClipPtr clip, float blend) {
        GameObject* go = GameObject::Create("Source");
        go->transform()->SetPosition(at);
        auto* s = go->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->clip = std::move(clip);
        s->spatialBlend = blend;
        s->loop = true;
        s->Play();
        return s;
    }
    // Left and right of the last mixed frame.
    static glm::vec2 Last() {
        const auto& out = AudioMixer::NullOutput();
        return out.size() >= 2 ? glm::vec2(out[out.size() - 2], out.back()) : glm::vec2(0.f);
    }
};

TEST_F(MixerTest, TwoSourcesSum) {
    Source({0, 0, 0}, Level(0.25f), 0);
    Source({0, 0, 0}, Level(0.125f), 0);
    Frame::Step();
    EXPECT_EQ(AudioMixer::NullOutput().size(), 800u * 2);  // 1/60 s at 48 kHz, stereo
    EXPECT_NEAR(Last().x, 0.375f, 1e-5f);
    EXPECT_NEAR(Last().y, 0.375f, 1e-5f);
}

TEST_F(MixerTest, DistanceHalvesAtTwiceMinSilencesPastMaxAndPansToItsSide) {
    struct Case {
        glm::vec3 at;
        float minDistance;
        float left, right;
    };
    const float side = std::sqrt(0.5f);  // half gain, all of its power in one ear
    const Case cases[] = {
        {{0, 0, 2}, 1.f, 0.5f, 0.5f},  // ahead at twice the min distance: half gain
        {{0, 0, 0.5f}, 1.f, 1.f, 1.f}, // inside the min distance: full
        {{0, 0, 600}, 1.f, 0.f, 0.f},  // past the max distance: silent
        {{4, 0, 0}, 2.f, 0.f, side},   // to the right: louder on the right
        {{-4, 0, 0}, 2.f, side, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x + c.at.z);
        AudioMixer::Reset();
        AudioSource* s = Source(c.at, Level(1.f), 1.f);
        s->minDistance = c.minDistance;
        s->maxDistance = 500.f;
        Frame::Step();
        EXPECT_NEAR(Last().x, c.left, 0.01f);
        EXPECT_NEAR(Last().y, c.right, 0.01f);
        Scene::DestroyImmediate(s->gameObject());
    }
}

TEST_F(MixerTest, PitchResamplesAndPeerValuesThatAreNotFiniteAreClamped) {
    std::vector<float> ramp(4800);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 4800.f;
    AudioSource* s = Source({0, 0, 0}, AudioClip::Create("ramp", ramp, 1, AudioClip::kFrequency), 0);
    s->loop = false;
    s->pitch = 2.f;
    Frame::Step();  // 800 output frames step 1600 through the clip
    EXPECT_NEAR(Last().x, 1598.f / 4800.f, 1e-4f);
    s->pitch = NAN;
    s->volume = INFINITY;
    Frame::Step();
    EXPECT_NEAR(Last().x, 0.f, 1e-6f);  // a volume that is not finite is silence, not noise
    s->volume = 1.f;
    Frame::Step();  // NaN pitch plays at 1
    EXPECT_NEAR(Last().x, (1600.f + 1600.f - 2.f) / 4800.f, 1e-3f);
    Frame::Steps(10);
    EXPECT_FALSE(s->isPlaying());  // not looping: the voice ends with the clip
}

TEST_F(MixerTest, OneShotsAndClipsAtAPointEndOnTheirOwn) {
    AudioSource* s = Source({0, 0, 0}, Level(0.f), 0);
    s->PlayOneShot(Level(0.5f, 400));
    AudioSource::PlayClipAtPoint(Level(0.25f, 400), {0, 0, 0});
    EXPECT_EQ(AudioMixer::activeVoices(), 3);
    Frame::Step();
    EXPECT_EQ(AudioMixer::activeVoices(), 1);
    EXPECT_TRUE(s->isPlaying());
    Frame::Steps(10);
    EXPECT_EQ(GameObject::Find("One shot audio"), nullptr);
}

TEST(AudioClip, WavRoundTripResamplesAndRejectsBrokenFiles) {
    auto clip = AudioClip::Create("tone", std::vector<float>(22050, 0.5f), 1, 22050);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->length(), 1.f, 1e-3f);
    std::string error;
    const std::string wav = AudioClip::EncodeWav(*clip);
    auto back = AudioClip::DecodeWav(wav, "tone.wav", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->frames(), clip->frames());
    EXPECT_NEAR(back->samples[100], 0.5f, 1e-3f);

    struct Case {
        std::string bytes;
        const char* says;
    };
    std::string longChunk = wav;
    longChunk[40] = '\xff';  // data length past the end
    std::string threeChannels = wav;
    threeChannels[22] = 3;
    std::string adpcm = wav;
    adpcm[20] = 2;
    const Case cases[] = {{"", "not a RIFF WAVE"}, {wav.substr(0, 30), "runs past the end"},
                          {longChunk, "chunk 'data' runs past"}, {threeChannels, "fmt.channels 3"},
                          {adpcm, "format 2"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(AudioClip::DecodeWav(c.bytes, "bad.wav", error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.rfind("bad.wav: ", 0), 0u) << error;
    }
    std::mt19937 rng(5);
    for (int i = 0, n = Sanitized() ? 300 : 3000; i < n; ++i) {
        std::string bad = wav.substr(0, 200);
        for (int f = 0; f < 3; ++f) bad[rng() % 44] = static_cast<char>(rng());
        if (auto c = AudioClip::DecodeWav(bad, "m.wav", error)) {
            EXPECT_TRUE(c->channels == 1 || c->channels == 2);
        }
    }
}

}  // namespace
}  // namespace dravik::testing
