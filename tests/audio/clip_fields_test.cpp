// Components outside the audio library hold clips by name in scene files:
// one clip, a list of them, none, and a value that is not a name.
#include "engine/audio/audio_fields.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Scene text names the clips and the loader turns each name into a shared clip. The test writes
// sounds and prefabs to a temporary content folder, registers this type, then loads one good
// holder and one bad one through Templates.
class ClipHolder : public Component {
    DRAVIK_COMPONENT(ClipHolder, Component)
public:
    AudioClipPtr clip;
    AudioClipPtr spare;
    std::vector<AudioClipPtr> sounds;
    // The strings here are the keys the prefab JSON must use.
    static void Reflect(Reflector<ClipHolder>& r) {
        r.Field("clip", &ClipHolder::clip).Field("spare", &ClipHolder::spare).Field("sounds", &ClipHolder::sounds);
    }
};
DRAVIK_TYPE(ClipHolder)

TEST_F(EngineTest, AComponentHoldsClipsAndListsOfClipsByName) {
    TempDir content;
    // 4800 mono samples at 48000 Hz make 0.1 s, the length checked below as frames.
    const std::string wav = AudioClip::EncodeWav(*AudioClip::Create("x", std::vector<float>(4800, 0.25f), 1, 48000));
    content.Write("sounds/field_ping.wav", wav);
    content.Write("sounds/field_pong.wav", wav);
    content.Write("prefabs/holder.json", R"({"name": "holder", "components": [{"type": "ClipHolder",
        "clip": "field_ping", "spare": null, "sounds": ["field_pong", "field_ping"]}]})");
    content.Write("prefabs/bad_holder.json", R"({"name": "bad_holder", "components": [{"type": "ClipHolder", "clip": 5}]})");
    Application::SetContentPath(content.path());
    // Must come before the first Find, which needs the type name to build the component.
    Types::Register<ClipHolder>();

    const GameObject* holder = Templates::Find("holder");
    ASSERT_NE(holder, nullptr);
    const auto* h = holder->GetComponent<ClipHolder>();
    ASSERT_TRUE(h && h->clip);
    // Compares pointers, so a second load of the same name must return the same clip.
    EXPECT_EQ(h->clip, LoadContentClip("field_ping"));
    EXPECT_EQ(h->clip->frames(), 4800);
    EXPECT_EQ(h->spare, nullptr);
    ASSERT_EQ(h->sounds.size(), 2u);
    EXPECT_EQ(h->sounds[0], LoadContentClip("field_pong"));
    EXPECT_EQ(h->sounds[1], h->clip);  // loaded once, shared

    LogCapture log;
    // One bad field fails the whole template, not just that field.
    EXPECT_EQ(Templates::Find("bad_holder"), nullptr);
    EXPECT_TRUE(log.ContainsPart("expected a sound name, got a number")) << log.Dump();
}

}  // namespace
}  // namespace dravik::testing
