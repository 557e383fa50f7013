// engine/ui/ui_types.h
//
// Registers the canvas components by name, for scene files.
#pragma once

namespace dravik {
void RegisterUiTypes();
}
