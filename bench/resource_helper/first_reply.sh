#!/usr/bin/env bash
# A movie's first resource: the time from a new connection's connect() to the last byte of its
# first getfile reply, as a movie waits for it (zh_load first / first-ws), each with a peer from
# the same run:
#   1. a cached 4 KiB file over WebSocket (upgrade with the run's secret), over raw TCP, and from
#      the plain-copy peer (zh_load serve-plain, the same framing from memory)
#   2. an uncached 300 KB file the helper downloads from a loopback content server (python's
#      http.server) and stores, over WebSocket; peer: the same file fetched straight from that
#      server with curl (connect to last byte)
# Usage: bench/resource_helper/first_reply.sh [build-dir] [runs]   (default: build, 21 runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-21}
helper="$build/bin/zorhelper"
[[ -x "$helper" ]] || { echo "zorhelper not built (cmake --build <dir> --target zorhelper)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zhfirst.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
load="$work/zh_load"
g++ -std=c++20 -O2 -o "$load" "$here/zh_load.cpp" -pthread

game="$work/game" content="$work/content"
cache="$game/cache" # what the helper's clients name
mkdir -p "$cache/f" "$content/r"
head -c 4096 /dev/urandom > "$cache/f/small.bin"
head -c 307200 /dev/urandom > "$work/big.bin"
big_paths=$(for i in $(seq 1 "$runs"); do ln "$work/big.bin" "$content/r/big$i.bin"; printf 'r/big%d.bin ' "$i"; done)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cport=$(free_port); pport=$(free_port); mport=$(free_port); hport=$(free_port)
(cd "$content" && exec python3 -m http.server --bind 127.0.0.1 "$hport" > /dev/null 2>&1) &
pids+=($!)
ws_secret=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$ws_secret" > "$work/secret"
(cd "$game" && exec "$helper" "$cport" "$pport" --test-master-policy-port=$mport --ws-secret-fd=9 \
   --ws-origin=http://127.0.0.1:18080 --content-host=127.0.0.1:$hport 9<"$work/secret" > /dev/null 2>&1) &
pids+=($!)
"$load" wait-port "$cport" > /dev/null
"$load" wait-port "$hport" > /dev/null
"$load" hold "$cport" & pids+=($!)
base="http://127.0.0.1:$hport/"

median() { tr ',' '\n' | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

ws=$("$load" first-ws "$cport" "$ws_secret" "$runs" "$base" f/small.bin | field median_ms)
raw=$("$load" first "$cport" "$runs" "$base" f/small.bin | field median_ms)
rport=$(free_port)
"$load" serve-plain "$rport" "$cache/f/small.bin" & pids+=($!)
"$load" wait-port "$rport" > /dev/null
plain=$("$load" first "$rport" "$runs" "$base" f/small.bin | field median_ms)
echo "cached 4 KiB, connect to last byte, medians of $runs:"
echo "  helper over WebSocket $ws ms, helper over raw TCP $raw ms, plain-copy peer $plain ms"
awk -v a="$ws" -v b="$plain" 'BEGIN {printf "  WebSocket/plain %.2f   goal <= 30 ms absolute\n", a / b}'

# shellcheck disable=SC2086
down=$("$load" first-ws "$cport" "$ws_secret" 1 "$base" $big_paths | field median_ms | paste -sd, | median)
direct=$(for i in $(seq 1 "$runs"); do
  curl -s -o /dev/null -w '%{time_total}\n' "${base}r/big$i.bin"; done | awk '{print $1 * 1000}' | paste -sd, | median)
# The helper stores a download after its reply: give it a moment.
for _ in $(seq 1 40); do [[ -f "$cache/r/big1.bin" ]] && break; sleep 0.05; done
[[ $(stat -c %s "$cache/r/big1.bin" 2>/dev/null) == 307200 ]] || echo "note: the helper stored no copy of r/big1.bin"
echo "uncached 300 KB from a loopback content server, medians of $runs:"
echo "  helper over WebSocket $down ms, straight from the server (curl) $direct ms"
awk -v a="$down" -v b="$direct" 'BEGIN {printf "  helper/direct %.2f   goal <= 100 ms absolute\n", a / b}'
