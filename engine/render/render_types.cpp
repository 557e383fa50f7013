/*
 * Enters the mesh, line, camera, light and scene lighting components in the type registry; a new
 * render component needs its own line here too.
 */
#include "engine/render/render_types.h"

#include "engine/core/type_info.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/render_settings.h"

namespace dravik {
void RegisterRenderTypes() {
    Types::Register<MeshFilter>();
    Types::Register<MeshRenderer>();
    Types::Register<LineRenderer>();
    Types::Register<Camera>();
    Types::Register<Light>();
    Types::Register<SceneLighting>();
}
}  // namespace dravik
