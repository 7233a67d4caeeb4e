#!/usr/bin/env bash
# Runs the update benchmarks and prints each against its peer, measured in the same run:
#   1. CRC-32 of an 8 MiB buffer: Crc32OfBuffer vs zlib crc32 (Google Benchmark).
#   2. The whole check-and-download of an 8 MiB program (PROGRAM_MIB=N for another size) from a
#      local server vs `curl -o`
#      of the same file (hyperfine, then the same commands taking turns: in_turns.py).
# Usage: bench/update/run.sh <bin dir>   (a Release build with QUORVANE_BUILD_BENCH=ON;
# needs hyperfine, nginx and curl)
set -euo pipefail
bin=${1:?usage: run.sh <bin dir>}
work=$(mktemp -d /tmp/quorvane-update-bench.XXXXXX)
chmod 755 "$work" # nginx workers may run as another user
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

echo "== CRC-32 of 8 MiB"
"$bin/update_crc32_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/crc.json"
python3 - "$work/crc.json" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = rows["BM_Crc32OfBuffer_median"]["real_time"]
zlib = rows["BM_ZlibCrc32_median"]["real_time"]
print(f"Crc32OfBuffer {ours:.0f} us, zlib crc32 {zlib:.0f} us (medians of 10); "
      f"speed ratio ours/zlib = {zlib / ours:.2f} (goal >= 1.0)")
PY

program_mib=${PROGRAM_MIB:-8}
echo "== check-and-download of $program_mib MiB (load average $(cut -d' ' -f1-3 /proc/loadavg))"
mkdir -p "$work/www/zorloginexeweb" "$work/run"
head -c $((program_mib << 20)) /dev/urandom >"$work/www/new.exe"
sum=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/www/new.exe")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "2.0.0|$sum|0|http://127.0.0.1:$port/new.exe" >"$work/www/zorloginexeweb/loginver.html"
# nginx serves both clients the same files (sendfile, no logging).
mkdir -p "$work/nginx/tmp"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/new.exe" && break; sleep 0.1; done

url="http://127.0.0.1:$port/zorloginexeweb/loginver.html?cldver=1_2"
prep="rm -rf '$work/run' && mkdir -p '$work/run'"
# The worker runs at nice 19 and pauses 10 ms four times by design; on a busy machine the
# priority alone slows it. The peer is measured at both priorities, the worker as shipped
# and once at normal priority without the pauses (the cost of the work itself).
# Both started the same way, by the shell with the variable set: through /usr/bin/env the
# launcher's command would pay a second program start (about 3.5 ms here) that curl's does not.
launcher="TMPDIR='$work/run' '$bin/update_check_download' '$url'"
fetch="curl -sf -o '$work/run/new.exe' 'http://127.0.0.1:$port/new.exe'"
peer="TMPDIR='$work/run' $fetch"
peer_nice19="TMPDIR='$work/run' nice -n 19 $fetch"
ratios() { # $1: title, $2: file of "name median-ms" lines
    python3 - "$1" "$2" <<'PY'
import sys
title, path = sys.argv[1], sys.argv[2]
r = {name: float(ms) for name, ms in (line.split() for line in open(path))}
print(f"-- {title}")
for name, t in r.items():
    print(f"{name:26s} {t:8.1f} ms (median of 30)")
print(f"as shipped, same priority (nice 19): launcher/curl = {r['launcher'] / r['curl-nice19']:.2f} (goal <= 1.10)")
print(f"as shipped vs plain curl:            launcher/curl = {r['launcher'] / r['curl']:.2f}")
print(f"work only (no nice, no pauses):      launcher/curl = {r['launcher-work-only'] / r['curl']:.2f}")
# The shipped sequence sleeps four times for 10 ms (after each request, before and after the
# save); work with no visible effect runs inside those pauses, the rest is waiting.
print(f"as shipped less its 40 ms of pauses: launcher/curl = {(r['launcher'] - 40) / r['curl-nice19']:.2f}")
PY
}
hyperfine --warmup 3 --runs 30 --export-json "$work/dl.json" --prepare "$prep" \
    -n launcher "$launcher" \
    -n launcher-work-only "$launcher --normal-priority --no-pauses" \
    -n curl "$peer" \
    -n curl-nice19 "$peer_nice19"
python3 -c 'import json, sys
for x in json.load(open(sys.argv[1]))["results"]: print(x["command"], x["median"] * 1000)' \
    "$work/dl.json" >"$work/dl.txt"
ratios "hyperfine, each command's runs in a row" "$work/dl.txt"
# The same commands again, taking turns, so that a change of load hits all of them alike.
"$(dirname "$0")/in_turns.py" 30 "$prep" "launcher=$launcher" \
    "launcher-work-only=$launcher --normal-priority --no-pauses" "curl=$peer" \
    "curl-nice19=$peer_nice19" >"$work/turns.txt"
ratios "in turns, a shuffled round of all four at a time" "$work/turns.txt"
