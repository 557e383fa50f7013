# Shared by the scripts: where the tree is and where each build goes.
# DRAVIK_BUILD_DIR picks another build folder (parallel work, CI).
DRAVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DRAVIK_BUILD_DIR="${DRAVIK_BUILD_DIR:-$DRAVIK_ROOT/build}"
DRAVIK_JOBS="${DRAVIK_JOBS:-$(nproc)}"

# configure_and_build DIR [cmake args...]
dravik_configure_and_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$DRAVIK_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  else
    cmake -S "$DRAVIK_ROOT" -B "$dir" "$@" >/dev/null || return 1
  fi
  cmake --build "$dir" -j "$DRAVIK_JOBS"
}
