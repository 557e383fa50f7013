#!/usr/bin/env bash
# The real window under Xvfb on the sandbox after the world has filled in:
# a picture with detail, sky at the top and land at the bottom.
#   sandbox_shot.sh SOURCE_DIR BUILD_DIR SHOT_CHECK
set -uo pipefail
src="$1"; build="$2"; check="$3"
source "$src/tests/testing/window_test.sh"
# A fixed world seed, so the land in view is the same on every run.
mkdir -p "$tmp/Worlds/0"
printf 99 > "$tmp/Worlds/0/seed"
DRAVIK_BUILD_DIR="$build" "$src/scripts/screenshot" sandbox "$tmp/shot.png" --frames 900 -- --data "$tmp/data" || exit 1
# The scene's day clock starts at 0.3 and moves 1/600 of a day per second.
"$check" "$tmp/shot.png" "$src/content/textures/sky_ramp.png" 0.31 || exit 1
echo "sandbox screenshot test passed"
