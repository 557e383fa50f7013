#!/usr/bin/env bash
# The real window under Xvfb: a screenshot of the presentation scene that is
# the right size and not one flat colour, then a click on "Quit" where the
# GUI dump says it is, after which the game must exit 0.
#   window_smoke.sh SOURCE_DIR BUILD_DIR PNG_CHECK
set -uo pipefail
src="$1"; build="$2"; check="$3"
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is missing"; exit 77; }
command -v xdotool >/dev/null || { echo "skipped: xdotool is missing"; exit 77; }
# Under the sanitizer build, the GL driver and the desktop bus that SDL loads
# at run time keep allocations no program can free; our own code is checked
# for leaks by the unit tests, so the window run only keeps the error checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
tmp="$(mktemp -d)"
game_pid=""
cleanup() { [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

DRAVIK_BUILD_DIR="$build" "$src/scripts/screenshot" presentation_test "$tmp/shot.png" --frames 20 --size 640x360 || exit 1
"$check" "$tmp/shot.png" 640 360 || exit 1

cat > "$tmp/click.sh" <<'INNER'
set -u
game="$1"; tmp="$2"
"$game" --scene presentation_test --size 640x360 --data "$tmp/data" --dump-gui "$tmp/gui.json" &
pid=$!
line=""
for _ in $(seq 1 200); do
  line="$(grep '"text":"Quit"' "$tmp/gui.json" 2>/dev/null || true)"
  [ -n "$line" ] && break
  sleep 0.1
done
[ -n "$line" ] || { echo "no Quit button in the GUI dump"; kill "$pid"; exit 1; }
rect="$(echo "$line" | sed -E 's/.*"rect":\[([^]]*)\].*/\1/')"
IFS=, read -r x y w h <<<"$rect"
cx=$(awk -v a="$x" -v b="$w" 'BEGIN{printf "%d", a + b / 2}')
cy=$(awk -v a="$y" -v b="$h" 'BEGIN{printf "%d", a + b / 2}')
wid="$(xdotool search --sync --name '^Dravik$' | head -1)"
xdotool mousemove --window "$wid" "$cx" "$cy"
sleep 0.3
xdotool click --window "$wid" 1
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "the game did not quit after the click"; kill "$pid"; exit 1; fi
wait "$pid"
INNER
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 640x360x24" bash "$tmp/click.sh" "$build/apps/dravik/dravik" "$tmp"
code=$?
[ "$code" -eq 0 ] || { echo "quitting through the button exited $code"; exit 1; }
echo "window smoke test passed"
