#!/usr/bin/env bash
# The real window under Xvfb: a spot light aimed at the middle of one big
# face whose corners are all out of its reach must still light that middle
# (a block world's greedy-meshed faces span whole chunks).
#   spot_light_shot.sh SOURCE_DIR BUILD_DIR BRIGHTNESS_CHECK
set -uo pipefail
src="$1"; build="$2"; check="$3"
source "$src/tests/testing/window_test.sh"
cp -r "$src/content" "$tmp/content"
# A 60 m floor, one cube scaled flat: every corner is 30 m or more from the lamp.
scene() {
  cat <<SCENE
{"objects": [
  {"name": "Lighting", "components": [{"type": "SceneLighting", "ambientLight": [0.05, 0.05, 0.05, 1]}]},
  {"name": "Camera", "position": [0, 3, -3], "rotation": [45, 0, 0],
   "components": [{"type": "Camera", "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}],
   "children": [{"name": "Lamp", "components": [{"type": "Light", "enabled": $1, "lightType": "Spot",
     "intensity": 1.6, "range": 24, "spotAngle": 50, "color": [1, 1, 1, 1]}]}]},
  {"name": "Floor", "scale": [60, 0.2, 60], "components": [{"type": "MeshFilter", "mesh": "cube"},
    {"type": "MeshRenderer", "materials": [{"shader": "Diffuse", "color": [1, 1, 1, 1]}]}]}
]}
SCENE
}
scene false > "$tmp/content/scenes/spot_off.json"
scene true > "$tmp/content/scenes/spot_on.json"
sed -i 's/"scenes": \[/"scenes": ["spot_off", "spot_on", /' "$tmp/content/scenes/build.json"
for s in spot_off spot_on; do
  DRAVIK_CONTENT="$tmp/content" DRAVIK_BUILD_DIR="$build" "$src/scripts/screenshot" "$s" "$tmp/$s.png" \
    --frames 20 --size 320x240 || exit 1
done
# Unlit, the floor shows only the faint ambient; lit, its middle is bright.
"$check" "$tmp/spot_off.png" "$tmp/spot_on.png" 60 || exit 1
echo "spot light test passed"
