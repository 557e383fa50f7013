# Delayed, lossy links for a load run, sourced by scripts/loadtest --link.
#
# The host runs in a network namespace of the run's own, on a bridge; each
# bot runs in a namespace of its own whose link reaches that bridge through
# a VDE hub and a wirefilter (the delay and jitter, both directions; this
# kernel has no netem) on a pair of tap devices:
#
#   bot ns: eth0 ==veth== host ns: vb<i> - lb<i> bridge - ta<i> tap
#     - vde_switch hub - wirefilter - tb<i> tap - br0 bridge (host address)
#
# The loss is an nftables rule in each bot namespace, on what comes in and
# what goes out. Every address lives in 10.218.0.0/16 inside these
# namespaces only; the whole set is gone once link_down has run, which the
# caller's exit trap does on success and failure alike.

link_host_address=10.218.0.1
link_prefix="dravik-lt$$"  # every namespace of this run is named from here
link_namespaces=()

# link_parse DELAY_MS,JITTER_MS,LOSS_PERCENT: sets link_delay, link_jitter,
# link_loss_permille; false (and a message) on a bad value.
link_parse() {
  local delay jitter loss
  IFS=, read -r delay jitter loss <<<"$1"
  if ! [[ "$delay" =~ ^[0-9]+$ && "$jitter" =~ ^[0-9]+$ && "$loss" =~ ^[0-9]+(\.[0-9])?$ ]] ||
    [ "$jitter" -gt "$delay" ] || [ "$delay" -gt 5000 ]; then
    echo "--link needs DELAY_MS,JITTER_MS,LOSS_PERCENT (whole ms with jitter <= delay <= 5000, loss 0-100 with one decimal)" >&2
    return 1
  fi
  link_delay=$delay
  link_jitter=$jitter
  link_loss_permille=$(awk -v p="$loss" 'BEGIN { printf "%d", p * 10 + 0.5 }')
  if [ "$link_loss_permille" -gt 1000 ]; then
    echo "--link: the loss is a percentage, at most 100" >&2
    return 1
  fi
}

# Whether this machine lets us make namespaces; prints why not.
link_check() {
  local probe="dravik-probe-$$"
  if [ "$(id -u)" -ne 0 ]; then echo "network namespaces need root"; return 1; fi
  if ! command -v ip >/dev/null; then echo "no ip command (iproute2)"; return 1; fi
  if ! ip netns add "$probe" 2>/dev/null; then echo "ip netns add failed: no network namespaces here"; return 1; fi
  local made=1
  ip -n "$probe" link add probe0 type bridge 2>/dev/null && ip -n "$probe" tuntap add dev probe1 mode tap 2>/dev/null || made=0
  ip netns del "$probe"
  if [ $made -eq 0 ]; then echo "bridges or tap devices cannot be made in a namespace"; return 1; fi
}

link_mac() { printf '02:d7:%02x:%02x:%02x:%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }
link_bot_address() { echo "10.218.$(($1 / 250)).$(($1 % 250 + 2))"; }
link_bot_namespace() { echo "$link_prefix-b$1"; }

# link_up WORK COUNT: the host's namespace and COUNT bots' namespaces.
link_up() {
  local work="$1" count="$2" i
  local host="$link_prefix-host"
  mkdir -p "$work/link"
  ip netns add "$host"
  link_namespaces+=("$host")
  ip -n "$host" link set lo up
  ip -n "$host" link add br0 address "$(link_mac 1)" type bridge
  ip -n "$host" addr add "$link_host_address/16" dev br0
  ip -n "$host" link set br0 up
  for i in $(seq "$count"); do link_bot "$work/link" "$i"; done
}

link_bot() {
  local dir="$1" i="$2"
  local host="$link_prefix-host" ns
  ns="$(link_bot_namespace "$i")"
  local mac address
  mac="$(link_mac $((i + 1)))"
  address="$(link_bot_address "$i")"
  ip netns add "$ns"
  link_namespaces+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$host" link add "vb$i" type veth peer name eth0 netns "$ns"
  ip -n "$ns" link set eth0 address "$mac"
  ip -n "$ns" addr add "$address/16" dev eth0
  ip -n "$ns" link set eth0 up
  # Static neighbours: no ARP through the lossy link, none lost either.
  ip -n "$ns" neigh replace "$link_host_address" lladdr "$(link_mac 1)" dev eth0 nud permanent
  ip -n "$host" neigh replace "$address" lladdr "$mac" dev br0 nud permanent

  ip -n "$host" link add "lb$i" type bridge
  ip -n "$host" tuntap add dev "ta$i" mode tap
  ip -n "$host" tuntap add dev "tb$i" mode tap
  ip -n "$host" link set "vb$i" master "lb$i" up
  ip -n "$host" link set "ta$i" master "lb$i" up
  ip -n "$host" link set "tb$i" master br0 up
  ip -n "$host" link set "lb$i" up
  ip netns exec "$host" vde_switch --daemon --hub --tap "ta$i" --sock "$dir/vde$i" \
    </dev/null >"$dir/vde$i.log" 2>&1
  # wirefilter reads its console from stdin: a pipe that never ends keeps it up.
  ip netns exec "$host" setsid -f sh -c \
    "sleep infinity | wirefilter -v '$dir/vde$i:tap://tb$i' -d $link_delay+$link_jitter" \
    </dev/null >"$dir/wirefilter$i.log" 2>&1

  if [ "$link_loss_permille" -gt 0 ]; then
    ip netns exec "$ns" nft -f - <<EOF
table inet dravik_loss {
  chain in { type filter hook input priority 0; iifname "eth0" numgen random mod 1000 < $link_loss_permille drop; }
  chain out { type filter hook output priority 0; oifname "eth0" numgen random mod 1000 < $link_loss_permille drop; }
}
EOF
  fi
}

# link_wait COUNT: until every bot reaches the host through its link.
link_wait() {
  local i ns
  for i in $(seq "$1"); do
    ns="$(link_bot_namespace "$i")"
    for _ in $(seq 50); do
      # Several tries: the loss rule may take one.
      ip netns exec "$ns" ping -c 1 -W 1 "$link_host_address" >/dev/null 2>&1 && continue 2
    done
    echo "loadtest: bot $i cannot reach the host through its link" >&2
    return 1
  done
}

# The round trip through the first bot's link, as ping sees it.
link_round_trip() {
  ip netns exec "$(link_bot_namespace 1)" ping -q -c 20 -i 0.1 "$link_host_address" 2>/dev/null |
    sed -n 's/^rtt min\/avg\/max\/mdev = \([0-9./]*\) ms.*$/\1/p' |
    awk -F/ '{ printf "round trip ms: min %s avg %s max %s", $1, $2, $3 }'
}

# Ends what still runs in the run's namespaces (every process there is one
# this run started), then removes the namespaces and with them every device.
link_down() {
  local ns pid
  for ns in "${link_namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
  done
  for ns in "${link_namespaces[@]}"; do
    for _ in $(seq 20); do [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break; sleep 0.05; done
    ip netns del "$ns" 2>/dev/null || true
  done
  link_namespaces=()
}
