// saves/saves_types.h
//
// Registers the save store and the character creator's components for scene files.
#pragma once

namespace dravik {

void RegisterSavesTypes();

}  // namespace dravik
