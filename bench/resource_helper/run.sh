#!/usr/bin/env bash
# zorhelper benchmarks, each against a peer measured in the same run on the same files:
#   1. cached 4 KiB files, 64 keep-alive connections: zorhelper + zh_load vs nginx + wrk
#   2. one 64 MiB file over one connection: zorhelper vs a plain blocking TCP copy (zh_load serve-plain);
#      the file written whole (as the helper stores its downloads), over raw TCP and over WebSocket,
#      then the same bytes written in 8 KiB pieces; the server CPU per file beside the throughput
#   3. idle resident memory of a fresh zorhelper (nginx master+worker shown beside it)
#   4. start to accepting connections (median of 20 starts) vs nginx and a minimal listener
#   5. cached 4 KiB files, 64 connections: the helper over WebSocket vs the same helper over raw TCP
# Usage: bench/resource_helper/run.sh [build-dir]   (default: build-bench, then build)
#   ZH_BENCH_SECONDS (10) seconds per round, ZH_BENCH_ROUNDS (3) alternating rounds per comparison
#   ZH_BENCH_CPUS (unset) a CPU list, e.g. 0,1: every server, peer and client runs pinned to it
#     (taskset), to measure the shape of a smaller machine on a larger one
# Needs nginx (nginx-light), wrk; run scripts/install-deps.sh --bench first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-}
if [[ -z "$build" ]]; then
  for b in "$root/build-bench" "$root/build"; do [[ -x "$b/bin/zorhelper" ]] && build=$b && break; done
fi
build=$(cd "$build" && pwd)
helper="$build/bin/zorhelper"
[[ -x "$helper" ]] || { echo "zorhelper not built (cmake --build <dir> --target zorhelper)"; exit 1; }
seconds=${ZH_BENCH_SECONDS:-10}
rounds=${ZH_BENCH_ROUNDS:-3}
pin=()
if [[ -n "${ZH_BENCH_CPUS:-}" ]]; then
  pin=(taskset -c "$ZH_BENCH_CPUS")
  echo "pinned to CPUs $ZH_BENCH_CPUS ($("${pin[@]}" nproc) of $(nproc))"
else
  echo "all $(nproc) CPUs"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zhbench.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

load="$work/zh_load"
g++ -O2 -std=c++20 -pthread "$here/zh_load.cpp" -o "$load"

game="$work/game"
cache="$game/cache" # what the helper's clients name; nginx serves the same files
mkdir -p "$cache/f"
for i in $(seq 0 99); do head -c 4096 /dev/urandom > "$cache/f/s$i.bin"; done
# The page cache keeps a file in the folio sizes it was written with (or read back from disk
# with). A file written in one piece, as the helper stores its downloads, or read back from
# disk, sits in large folios; one written in 8 KiB pieces sits in 4 KiB pages, which this
# kernel copies out several times slower. Both are measured.
dd if=/dev/urandom of="$cache/big64.bin" bs=64M count=1 iflag=fullblock status=none
head -c $((64 << 20)) "$cache/big64.bin" > "$cache/big64-pieces.bin"
paths=$(for i in $(seq 0 99); do printf 'f/s%d.bin ' "$i"; done)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cport=$(free_port); pport=$(free_port); mport=$(free_port); nport=$(free_port); rport=$(free_port)
# The master policy listener moves off port 843 (a test-only switch).

# The helper ends 15 s after its last client left; like the game, the benchmark keeps one
# idle connection open while it measures in rounds (start_helper hold).
ws_secret=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$ws_secret" > "$work/secret"
start_helper() {
  (cd "$game" && exec "${pin[@]}" "$helper" "$cport" "$pport" --test-master-policy-port=$mport --ws-secret-fd=9 \
     --ws-origin=http://127.0.0.1:18080 9<"$work/secret" > /dev/null 2>&1) &
  hpid=$!
  pids+=("$hpid")
  "$load" wait-port "$cport" > /dev/null
  kpid=
  if [[ "${1:-}" == hold ]]; then
    "${pin[@]}" "$load" hold "$cport" & kpid=$!
    pids+=("$kpid")
  fi
}
stop_helper() { kill $kpid "$hpid"; wait $kpid "$hpid" 2>/dev/null || true; }

cat > "$work/nginx.conf" <<NGINX
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log $work/access.log;
  sendfile on;
  keepalive_requests 100000000;
  client_body_temp_path $work/b; proxy_temp_path $work/p; fastcgi_temp_path $work/f; uwsgi_temp_path $work/u; scgi_temp_path $work/s;
  server { listen 127.0.0.1:$nport; root $cache; }
}
NGINX
cat > "$work/rotate.lua" <<'LUA'
local i = 0
request = function()
  i = (i + 1) % 100
  return wrk.format("GET", "/f/s" .. i .. ".bin")
end
LUA
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
# CPU time (user+system, clock ticks) of processes, threads and reaped children included.
cpu_ticks() {
  local t=0 p v
  for p in "$@"; do v=$(awk '{print $14+$15}' "/proc/$p/stat" 2>/dev/null) && t=$((t + ${v:-0})); done
  echo "$t"
}
ticks_per_s=$(getconf CLK_TCK)
# Microseconds of server CPU per request: cpu_per_request TICKS REQUESTS
cpu_per_request() { python3 -c "print(f'{$1*1e6/$ticks_per_s/$2:.1f}')"; }

# Other work on the machine comes and goes: each comparison runs in $rounds alternating
# rounds (ours, peer, ours, peer, ...) of $seconds each and adds the rounds up, so both sides
# see the same mix of quiet and busy moments.
echo "== 1. cached 4 KiB files, 64 connections, $rounds rounds of ${seconds}s each (load average $(cut -d' ' -f1 /proc/loadavg))"
start_helper hold
"${pin[@]}" "$load" fetch "$cport" 64 2 2 $paths > /dev/null   # warm the page cache
"${pin[@]}" nginx -c "$work/nginx.conf" & npid=$!; pids+=("$npid")
"$load" wait-port "$nport" > /dev/null
"${pin[@]}" wrk -t2 -c64 -d2s -s "$work/rotate.lua" "http://127.0.0.1:$nport/" > /dev/null
nginx_procs=("$npid" $(pgrep -P "$npid"))
h_req=0; h_time=0; h_cpu=0; n_req=0; n_time=0; n_cpu=0
for r in $(seq "$rounds"); do
  c0=$(cpu_ticks "$hpid")
  out=$("${pin[@]}" "$load" fetch "$cport" 64 2 "$seconds" $paths)
  h_cpu=$(( h_cpu + $(cpu_ticks "$hpid") - c0 ))
  h_req=$(( h_req + $(echo "$out" | field requests) ))
  h_time=$(python3 -c "print($h_time + $(echo "$out" | field seconds))")
  echo "  zorhelper round $r: $out"
  c0=$(cpu_ticks "${nginx_procs[@]}")
  out=$("${pin[@]}" wrk -t2 -c64 -d"${seconds}s" -s "$work/rotate.lua" "http://127.0.0.1:$nport/")
  n_cpu=$(( n_cpu + $(cpu_ticks "${nginx_procs[@]}") - c0 ))
  req=$(echo "$out" | sed -n 's/^ *\([0-9]*\) requests in \([0-9.]*\)s.*/\1/p')
  n_req=$(( n_req + req ))
  n_time=$(python3 -c "print($n_time + $(echo "$out" | sed -n 's/^ *[0-9]* requests in \([0-9.]*\)s.*/\1/p'))")
  echo "  nginx+wrk round $r: $(echo "$out" | grep 'Requests/sec')"
done
nginx_rss=$(awk '/VmRSS/ {s+=$2} END {print s}' /proc/$npid/status /proc/$(pgrep -P "$npid" | head -1)/status 2>/dev/null || echo "?")
kill "$npid"; wait "$npid" 2>/dev/null || true
stop_helper
h_rps=$(python3 -c "print(f'{$h_req/$h_time:.0f}')")
n_rps=$(python3 -c "print(f'{$n_req/$n_time:.0f}')")
h_us=$(cpu_per_request "$h_cpu" "$h_req")
n_us=$(cpu_per_request "$n_cpu" "$n_req")
echo "zorhelper + zh_load: rps=$h_rps"
echo "nginx + wrk:         rps=$n_rps"
echo "ratio zorhelper/nginx: $(ratio "$h_rps" "$n_rps")   (goal >= 1.0)"
# The clients differ (zh_load costs less CPU per request than wrk with a Lua request
# function), so the server CPU per request is shown too: it does not depend on the client.
echo "server CPU per request: zorhelper ${h_us} us, nginx workers ${n_us} us; ratio nginx/zorhelper: $(ratio "$n_us" "$h_us")"

echo "== 2. 64 MiB file over one connection, $rounds rounds of ${seconds}s each (load average $(cut -d' ' -f1 /proc/loadavg))"
big_pair() { # FILE NOTE [ws]: with ws the helper is fetched over WebSocket, the peer over raw TCP
  start_helper hold
  # A port picked at the start may have become some connection's local port meanwhile.
  rport=$(free_port)
  "${pin[@]}" "$load" serve-plain "$rport" "$cache/$1" & rpid=$!; pids+=("$rpid")
  "$load" wait-port "$rport" > /dev/null
  kill -0 "$rpid" || { echo "plain copy peer did not start"; exit 1; }
  local client=(fetch "$cport")
  [[ "${3:-}" == ws ]] && client=(fetch-ws "$cport" "$ws_secret")
  "${pin[@]}" "$load" "${client[@]}" 1 1 2 "$1" > /dev/null
  "${pin[@]}" "$load" fetch "$rport" 1 1 2 "$1" > /dev/null
  local ht=0 hc=0 hn=0 pt=0 pc=0 pn=0 out c0
  for r in $(seq "$rounds"); do
    c0=$(cpu_ticks "$hpid")
    out=$("${pin[@]}" "$load" "${client[@]}" 1 1 "$seconds" "$1")
    hc=$(( hc + $(cpu_ticks "$hpid") - c0 ))
    hn=$(( hn + $(echo "$out" | field requests) ))
    ht=$(python3 -c "print($ht + $(echo "$out" | field seconds))")
    echo "  zorhelper round $r:  $out"
    c0=$(cpu_ticks "$rpid")
    out=$("${pin[@]}" "$load" fetch "$rport" 1 1 "$seconds" "$1")
    pc=$(( pc + $(cpu_ticks "$rpid") - c0 ))
    pn=$(( pn + $(echo "$out" | field requests) ))
    pt=$(python3 -c "print($pt + $(echo "$out" | field seconds))")
    echo "  plain copy round $r: $out"
  done
  kill "$rpid"; wait "$rpid" 2>/dev/null || true
  stop_helper
  local hm pm
  hm=$(python3 -c "print(f'{$hn*64/$ht:.0f}')")
  pm=$(python3 -c "print(f'{$pn*64/$pt:.0f}')")
  echo "zorhelper:  MiBps=$hm server CPU per file $(python3 -c "print(f'{$(cpu_per_request "$hc" "$hn")/1000:.1f}')") ms"
  echo "plain copy: MiBps=$pm server CPU per file $(python3 -c "print(f'{$(cpu_per_request "$pc" "$pn")/1000:.1f}')") ms"
  echo "ratio zorhelper/plain: $(ratio "$hm" "$pm")   $2"
}
echo "-- written whole"
big_pair big64.bin "(goal >= 0.8)"
echo "-- written whole, the helper over WebSocket"
big_pair big64.bin "(goal >= 0.8)" ws
echo "-- written in 8 KiB pieces"
big_pair big64-pieces.bin "(for comparison)"

echo "== 3. idle resident memory"
rm -f "$game/debugLog.txt"
start_helper
sleep 1
echo "zorhelper idle VmRSS: $(awk '/VmRSS/ {print $2}' /proc/$hpid/status) KiB   (goal <= 8192 KiB)"
echo "nginx master+1 worker after its run: ${nginx_rss} KiB"
stop_helper

echo "== 4. start to accepting connections (median of 20)"
echo x > "$work/one.bin"
h_start=$(cd "$game" && "${pin[@]}" "$load" startup 20 "$cport" "$helper" "$cport" "$pport" --test-master-policy-port="$mport")
n_start=$("${pin[@]}" "$load" startup 20 "$nport" "$(command -v nginx)" -c "$work/nginx.conf")
p_start=$("${pin[@]}" "$load" startup 20 "$rport" "$load" serve-plain "$rport" "$work/one.bin")
echo "zorhelper:              $h_start   (goal < 20000 us)"
echo "nginx:                  $n_start"
echo "minimal listener (zh_load serve-plain): $p_start"
echo "ratio nginx/zorhelper: $(ratio "$(echo "$n_start" | field median_us)" "$(echo "$h_start" | field median_us)")"
echo "ratio minimal/zorhelper: $(ratio "$(echo "$p_start" | field median_us)" "$(echo "$h_start" | field median_us)")"

echo "== 5. cached 4 KiB files over WebSocket vs raw TCP, same helper, 64 connections, $rounds rounds of ${seconds}s each (load average $(cut -d' ' -f1 /proc/loadavg))"
start_helper hold
"${pin[@]}" "$load" fetch "$cport" 64 2 2 $paths > /dev/null
w_req=0; w_time=0; r_req=0; r_time=0
for r in $(seq "$rounds"); do
  out=$("${pin[@]}" "$load" fetch-ws "$cport" "$ws_secret" 64 2 "$seconds" $paths)
  w_req=$(( w_req + $(echo "$out" | field requests) )); w_time=$(python3 -c "print($w_time + $(echo "$out" | field seconds))")
  echo "  WebSocket round $r: $out"
  out=$("${pin[@]}" "$load" fetch "$cport" 64 2 "$seconds" $paths)
  r_req=$(( r_req + $(echo "$out" | field requests) )); r_time=$(python3 -c "print($r_time + $(echo "$out" | field seconds))")
  echo "  raw TCP round $r:   $out"
done
stop_helper
w_rps=$(python3 -c "print(f'{$w_req/$w_time:.0f}')")
r_rps=$(python3 -c "print(f'{$r_req/$r_time:.0f}')")
echo "WebSocket: rps=$w_rps"
echo "raw TCP:   rps=$r_rps"
echo "ratio WebSocket/raw: $(ratio "$w_rps" "$r_rps")   (goal >= 0.8)"
