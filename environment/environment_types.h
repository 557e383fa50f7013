// environment/environment_types.h
//
// Registers the scene scripts of this library by name, for scene files.
#pragma once

namespace dravik {
void RegisterEnvironmentTypes();
}
