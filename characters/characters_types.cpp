#include "characters/characters_types.h"

#include "characters/character_system.h"
#include "characters/motor/character_motor.h"
#include "engine/core/type_info.h"

namespace dravik {

void RegisterCharacterTypes() {
    Types::Register<CharacterSystem>();
    Types::Register<CharacterMotor>();
}

}  // namespace dravik
