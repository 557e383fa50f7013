// engine/render/render_types.h
//
// Registers the render components by name, for scene files.
#pragma once

namespace dravik {
void RegisterRenderTypes();
}
