// characters/characters_types.h
//
// Registers the character components by name, so templates can name them.
#pragma once

namespace dravik {
void RegisterCharacterTypes();
}
