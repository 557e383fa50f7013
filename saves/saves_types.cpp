/*
 * Puts six component types into the type registry in one call. CharacterBadge and
 * CharactersBadgesRefresher have no include named after them; their declarations arrive through
 * one of these headers.
 */
#include "saves/saves_types.h"

#include "engine/core/type_info.h"
#include "saves/character_creator.h"
#include "saves/character_creator_canvas.h"
#include "saves/character_manager.h"
#include "saves/player_save.h"

namespace dravik {

void RegisterSavesTypes() {
    Types::Register<PlayerSave>();
    Types::Register<CharacterManager>();
    Types::Register<CharacterCreator>();
    Types::Register<CharacterCreatorCanvas>();
    Types::Register<CharacterBadge>();
    Types::Register<CharactersBadgesRefresher>();
}

}  // namespace dravik
