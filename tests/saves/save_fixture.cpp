#include "tests/saves/save_fixture.h"

#include "engine/core/core_types.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/storage/player_prefs.h"

namespace dravik {

DRAVIK_TYPE(testing::StandInCharacter)

namespace testing {

namespace {
// The one component of the listed level the fixture loads (the headless
// runner's own lives in its program); loading it gives record keys a level.
class Heartbeat : public Component {
    DRAVIK_COMPONENT(Heartbeat, Component)
public:
    float IntervalSeconds = 1.f;
    static void Reflect(Reflector<Heartbeat>& r) { r.Field("IntervalSeconds", &Heartbeat::IntervalSeconds); }
};
DRAVIK_TYPE(Heartbeat)
}  // namespace

void SaveTest::SetUp() {
    EngineTest::SetUp();
    RegisterCoreTypes();
    Types::Register<Heartbeat>();
    Types::Register<StandInCharacter>();
    ASSERT_TRUE(Level::LoadNow(kLevel));
    SaveLinks::GameManager = [this] { return GameIdentity{&userID, &userName, &characterKey}; };
    SaveLinks::ReadCharacter = [](const Component& c, SavedCharacterState& out) {
        const auto* stand = dynamic_cast<const StandInCharacter*>(&c);
        if (!stand) return false;
        out = stand->state;
        out.Position = c.transform()->position();
        return true;
    };
    SaveLinks::ApplyCharacter = [](Component& c, const SavedCharacterState& s, const CharacterApply& how) {
        auto& stand = dynamic_cast<StandInCharacter&>(c);
        stand.state = s;
        stand.lastApply = how;
        ++stand.applied;
        if (how.Move) c.transform()->SetPosition(s.Position);
    };
}

void SaveTest::TearDown() {
    SaveLinks::Reset();
    PlayerPrefs::Close();
    EngineTest::TearDown();
}

StandInCharacter* SaveTest::MakeCharacter(const std::string& key, const glm::vec3& position, const std::string& id) {
    GameObject* object = GameObject::Create("Character " + key);
    object->transform()->SetPosition(position);
    auto* c = object->AddComponent<StandInCharacter>();
    c->state.CharacterKey = key;
    c->state.ID = id;
    c->state.HPmax = 100;
    return c;
}

PlayerSave* SaveTest::MakeSaveStore() { return GameObject::Create("Manager")->AddComponent<PlayerSave>(); }

}  // namespace testing
}  // namespace dravik
