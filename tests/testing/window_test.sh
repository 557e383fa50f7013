# Sourced by the real-window test scripts: a machine without Xvfb skips
# (exit 77); under the sanitizer build the GL driver and the desktop bus SDL
# loads keep allocations no program can free, so the window runs keep only
# the error checks (the unit tests check our own code for leaks); $tmp is
# the test's own folder, gone when it ends.
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is missing"; exit 77; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
