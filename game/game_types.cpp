#include "game/game_types.h"

#include "engine/core/type_info.h"
#include "game/game_state.h"

namespace dravik {

void RegisterGameTypes() { Types::Register<GameState>(); }

}  // namespace dravik
