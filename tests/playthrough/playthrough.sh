#!/usr/bin/env bash
# A player's way through the real window under Xvfb, driven by scripted
# input (the *_run.txt scripts beside this file; a line "@walk" stands for
# walk.txt) and checked through the game's own state lines, not pixels:
#   1. a new player makes a character, walks, places and breaks blocks,
#      goes back to the menu, which answers, and leaves through "Exit";
#   2. after a restart the character is listed, the edit is in the world
#      and the character walks;
#   3. that player hosts on 127.0.0.1 and a second player joins by address,
#      plays once, comes back from the menu with the same character and
#      walks; the host walks too and stops on a signal, as on Ctrl-C.
#   playthrough.sh SOURCE_DIR BUILD_DIR PLAYTHROUGH_CHECK
set -uo pipefail
src="$1"; build="$2"; check="$3"
here="$src/tests/playthrough"
game="$build/apps/dravik/dravik"
command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is missing"; exit 77; }
# The GL driver and the desktop bus SDL loads keep allocations no program
# can free; the unit tests check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export LIBGL_ALWAYS_SOFTWARE=1
tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]+"${pids[@]}"}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
started=$SECONDS

# A fixed world seed, so the same land is walked on every run.
mkdir -p "$tmp/Worlds/0"
printf 99 > "$tmp/Worlds/0/seed"  # the whole file is the number

script() {  # script NAME [PORT]: the run's script with "@walk" and PORT filled in
  sed -e "/^@walk\$/{r $here/walk.txt" -e 'd}' -e "s/PORT/${2:-}/" "$here/$1.txt" > "$tmp/$1.txt"
  echo "$tmp/$1.txt"
}

# play NAME DATA [GAME_ARGS...]: one game in its own X server; its output in
# NAME.log, its process id in NAME.pid.
play() {
  local name="$1" data="$2"; shift 2
  xvfb-run -a -s "-screen 0 1280x720x24" sh -c 'echo $$ > "$0"; exec "$@"' "$tmp/$name.pid" \
    "$game" --size 1280x720 --data "$data" --input-script "$(script "$name" "${PORT:-}")" \
    --dump-state "$tmp/$name.jsonl" "$@" > "$tmp/$name.log" 2>&1
}

fail() {
  echo "playthrough: $1"
  [ -n "${2:-}" ] && { echo "--- $2.jsonl"; cat "$tmp/$2.jsonl"; echo "--- $2.log"; grep -v '^ALSA' "$tmp/$2.log" | tail -40; }
  exit 1
}

play first_run "$tmp/data" || fail "the first run did not end through Exit with status 0" first_run
edit="$("$check" first "$tmp/first_run.jsonl")" || fail "the first run" first_run
read -r kept emptied block <<<"$edit"
echo "playthrough: first run passed at $((SECONDS - started)) s (kept $kept, emptied $emptied)"

play second_run "$tmp/data" --watch "$kept" --watch "$emptied" || fail "the second run failed" second_run
"$check" resumed "$tmp/second_run.jsonl" "$block" || fail "the second run" second_run
echo "playthrough: second run passed at $((SECONDS - started)) s"

# The host listens on loopback only, on a free port it prints.
play host_run "$tmp/data" --bind 127.0.0.1 --port 0 &
hostRun=$!
pids+=("$hostRun")
PORT=""
for _ in $(seq 1 600); do
  PORT="$(sed -n 's/.*Net: server listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/host_run.log" 2>/dev/null | head -1)"
  [ -n "$PORT" ] && break
  kill -0 "$hostRun" 2>/dev/null || break
  sleep 0.1
done
[ -n "$PORT" ] || fail "the host never said where it listens" host_run
host="$(cat "$tmp/host_run.pid")"
pids+=("$host")
PORT="$PORT" play client_run "$tmp/client" || fail "the client failed" client_run
"$check" walked "$tmp/client_run.jsonl" || fail "the client" client_run
# The host walks while the client joins; on a busy machine it may still be
# on its way when the client is done, so its mark is waited for.
for _ in $(seq 1 600); do
  grep -q '"mark":"walked"' "$tmp/host_run.jsonl" 2>/dev/null && break
  kill -0 "$hostRun" 2>/dev/null || break
  sleep 0.1
done
"$check" walked "$tmp/host_run.jsonl" || fail "the host" host_run
kill -TERM "$host"
wait "$hostRun"
code=$?
[ "$code" -eq 0 ] || fail "the host stopped by a signal exited $code" host_run
echo "playthrough test passed in $((SECONDS - started)) s"
