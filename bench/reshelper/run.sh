#!/usr/bin/env bash
# zorhelper benchmarks, each against a peer measured in the same run on the same files:
#   1. cached 4 KiB files, 64 keep-alive connections: zorhelper + zh_load vs nginx + wrk
#   2. one 64 MiB file over one connection: zorhelper vs a plain blocking TCP copy (zh_load serve-plain)
#   3. idle resident memory of a fresh zorhelper (nginx master+worker shown beside it)
#   4. start to accepting connections (median of 20 starts) vs nginx and a minimal listener
# Usage: bench/reshelper/run.sh [build-dir]   (default: build-bench, then build)
# Needs nginx (nginx-light), wrk; run scripts/install-deps.sh --bench first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-}
if [[ -z "$build" ]]; then
  for b in "$root/build-bench" "$root/build"; do [[ -x "$b/bin/zorhelper" ]] && build=$b && break; done
fi
helper="$build/bin/zorhelper"
[[ -x "$helper" ]] || { echo "zorhelper not built (cmake --build <dir> --target zorhelper)"; exit 1; }
seconds=${ZH_BENCH_SECONDS:-10}

work=$(mktemp -d "${TMPDIR:-/tmp}/zhbench.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

load="$work/zh_load"
g++ -O2 -std=c++20 -pthread "$here/zh_load.cpp" -o "$load"

game="$work/game"
mkdir -p "$game/f"
for i in $(seq 0 99); do head -c 4096 /dev/urandom > "$game/f/s$i.bin"; done
head -c $((64 << 20)) /dev/urandom > "$game/big64.bin"
paths=$(for i in $(seq 0 99); do printf 'f/s%d.bin ' "$i"; done)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cport=$(free_port); pport=$(free_port); mport=$(free_port); nport=$(free_port); rport=$(free_port)
export ZORHELPER_TEST_MASTER_POLICY_PORT=$mport

start_helper() {
  (cd "$game" && exec "$helper" "$cport" "$pport" > /dev/null 2>&1) &
  hpid=$!
  pids+=("$hpid")
  "$load" wait-port "$cport" > /dev/null
}
stop_helper() { kill "$hpid"; wait "$hpid" 2>/dev/null || true; }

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
  server { listen 127.0.0.1:$nport; root $game; }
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

echo "== 1. cached 4 KiB files, 64 connections, ${seconds}s each (load average $(cut -d' ' -f1 /proc/loadavg))"
start_helper
"$load" fetch "$cport" 64 2 2 $paths > /dev/null   # warm the page cache
helper_out=$("$load" fetch "$cport" 64 2 "$seconds" $paths)
stop_helper
nginx -c "$work/nginx.conf" & npid=$!; pids+=("$npid")
"$load" wait-port "$nport" > /dev/null
wrk -t2 -c64 -d2s -s "$work/rotate.lua" "http://127.0.0.1:$nport/" > /dev/null
wrk_out=$(wrk -t2 -c64 -d"${seconds}s" -s "$work/rotate.lua" "http://127.0.0.1:$nport/")
nginx_rss=$(awk '/VmRSS/ {s+=$2} END {print s}' /proc/$npid/status /proc/$(pgrep -P "$npid" | head -1)/status 2>/dev/null || echo "?")
kill "$npid"; wait "$npid" 2>/dev/null || true
h_rps=$(echo "$helper_out" | field rps)
n_rps=$(echo "$wrk_out" | sed -n 's/Requests\/sec: *\([0-9.]*\)/\1/p')
echo "zorhelper: $helper_out"
echo "nginx+wrk: rps=$n_rps"
echo "ratio zorhelper/nginx: $(ratio "$h_rps" "$n_rps")   (goal >= 1.0)"

echo "== 2. 64 MiB file over one connection, ${seconds}s each"
start_helper
"$load" fetch "$cport" 1 1 2 big64.bin > /dev/null
big_out=$("$load" fetch "$cport" 1 1 "$seconds" big64.bin)
stop_helper
"$load" serve-plain "$rport" "$game/big64.bin" & rpid=$!; pids+=("$rpid")
"$load" wait-port "$rport" > /dev/null
"$load" fetch "$rport" 1 1 2 big64.bin > /dev/null
plain_out=$("$load" fetch "$rport" 1 1 "$seconds" big64.bin)
kill "$rpid"
echo "zorhelper:  $big_out"
echo "plain copy: $plain_out"
echo "ratio zorhelper/plain: $(ratio "$(echo "$big_out" | field MiBps)" "$(echo "$plain_out" | field MiBps)")   (goal >= 0.8)"

echo "== 3. idle resident memory"
rm -f "$game/debugLog.txt"
start_helper
sleep 1
echo "zorhelper idle VmRSS: $(awk '/VmRSS/ {print $2}' /proc/$hpid/status) KiB   (goal <= 8192 KiB)"
echo "nginx master+1 worker after its run: ${nginx_rss} KiB"
stop_helper

echo "== 4. start to accepting connections (median of 20)"
echo x > "$work/one.bin"
h_start=$(cd "$game" && "$load" startup 20 "$cport" "$helper" "$cport" "$pport")
n_start=$("$load" startup 20 "$nport" "$(command -v nginx)" -c "$work/nginx.conf")
p_start=$("$load" startup 20 "$rport" "$load" serve-plain "$rport" "$work/one.bin")
echo "zorhelper:              $h_start   (goal < 20000 us)"
echo "nginx:                  $n_start"
echo "minimal listener (zh_load serve-plain): $p_start"
echo "ratio nginx/zorhelper: $(ratio "$(echo "$n_start" | field median_us)" "$(echo "$h_start" | field median_us)")"
echo "ratio minimal/zorhelper: $(ratio "$(echo "$p_start" | field median_us)" "$(echo "$h_start" | field median_us)")"
