#!/usr/bin/env bash
# The real window under Xvfb on the sandbox at midnight: the ground ahead
# shows dimly by the night's ambient light, and pressing F lights it up.
#   night_flashlight_shot.sh SOURCE_DIR BUILD_DIR BRIGHTNESS_CHECK [OUT_DIR]
set -uo pipefail
src="$1"; build="$2"; check="$3"; out="${4:-}"
source "$src/tests/testing/window_test.sh"
cp -r "$src/content" "$tmp/content"
# The same sandbox with its clock stopped at midnight.
python3 - "$tmp/content/scenes/sandbox.json" <<'PY'
import json, sys
path = sys.argv[1]
scene = json.load(open(path))
for o in scene["objects"]:
    for c in o.get("components", []):
        if c["type"] == "DayNightCycle":
            c["Timer"], c["Freeze"] = 0.75, True
json.dump(scene, open(path, "w"), indent=1)
PY
# A fixed world seed; the player looks down onto the ground a few metres
# ahead (400 pixels of pointer motion: 60 degrees).
for shot in dark lit; do
  mkdir -p "$tmp/$shot/Worlds/0"
  printf 99 > "$tmp/$shot/Worlds/0/seed"
  echo '380 mouse_move 0 -400' > "$tmp/$shot.txt"
  [ "$shot" = lit ] && echo '390 key f' >> "$tmp/$shot.txt"
  DRAVIK_CONTENT="$tmp/content" DRAVIK_BUILD_DIR="$build" "$src/scripts/screenshot" sandbox "$tmp/$shot.png" \
    --frames 420 -- --data "$tmp/$shot" --input-script "$tmp/$shot.txt" || exit 1
  [ -n "$out" ] && cp "$tmp/$shot.png" "$out/night_$shot.png"
done
"$check" "$tmp/dark.png" "$tmp/lit.png" 15 12 || exit 1
echo "night flashlight test passed"
