#!/usr/bin/env bash
# The real window under Xvfb: an opaque cube drawn in a scene that also has a
# transparent draw must still show frames later (each frame's clear has to
# reach the depth buffer even though the transparent pass turned depth
# writes off).
#   depth_clear.sh SOURCE_DIR BUILD_DIR PNG_CHECK
set -uo pipefail
src="$1"; build="$2"; check="$3"
source "$src/tests/testing/window_test.sh"
cp -r "$src/content" "$tmp/content"
cat > "$tmp/content/scenes/depth_check.json" <<'SCENE'
{"objects": [
  {"name": "Camera", "position": [0, 0, -4],
   "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0, 0, 1, 1]}]},
  {"name": "Solid", "components": [{"type": "MeshFilter", "mesh": "cube"},
    {"type": "MeshRenderer", "materials": [{"shader": "Unlit/Color", "color": [1, 0, 0, 1]}]}]},
  {"name": "Glass", "position": [1.5, 1.2, 0], "components": [{"type": "MeshFilter", "mesh": "cube"},
    {"type": "MeshRenderer", "materials": [{"shader": "Transparent/Diffuse", "color": [0, 1, 0, 0.5]}]}]}
]}
SCENE
sed -i 's/"scenes": \[/"scenes": ["depth_check", /' "$tmp/content/scenes/build.json"
DRAVIK_CONTENT="$tmp/content" DRAVIK_BUILD_DIR="$build" "$src/scripts/screenshot" depth_check "$tmp/shot.png" \
  --frames 30 --size 320x240 || exit 1
# The middle of the picture is the red cube, not the blue background.
"$check" "$tmp/shot.png" 320 240 --pixel 160 120 255 0 0 || exit 1
echo "depth clear test passed"
