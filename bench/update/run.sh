#!/usr/bin/env bash
# Runs the update benchmarks and prints each against its peer, measured in the same run:
#   1. CRC-32 of an 8 MiB buffer: CrcOfBuffer vs zlib crc32 (Google Benchmark).
#   2. The whole check-and-download of an 8 MiB program from a local server vs `curl -o`
#      of the same file (hyperfine).
# Usage: bench/update/run.sh <bin dir>   (a Release build with QUORVANE_BUILD_BENCH=ON)
set -euo pipefail
bin=${1:?usage: run.sh <bin dir>}
work=$(mktemp -d /tmp/quorvane-update-bench.XXXXXX)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

echo "== CRC-32 of 8 MiB"
"$bin/update_crc32_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/crc.json"
python3 - "$work/crc.json" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = rows["BM_CrcOfBuffer_median"]["real_time"]
zlib = rows["BM_ZlibCrc32_median"]["real_time"]
print(f"CrcOfBuffer {ours:.0f} us, zlib crc32 {zlib:.0f} us (medians of 10); "
      f"speed ratio ours/zlib = {zlib / ours:.2f} (goal >= 1.0)")
PY

echo "== check-and-download of 8 MiB"
mkdir -p "$work/www/zorloginexeweb" "$work/run"
head -c $((8 << 20)) /dev/urandom >"$work/www/new.exe"
sum=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/www/new.exe")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "2.0.0|$sum|0|http://127.0.0.1:$port/new.exe" >"$work/www/loginver.html"
(cd "$work/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/loginver.html" && break; sleep 0.1; done

hyperfine --warmup 3 --runs 30 --export-json "$work/dl.json" \
    --prepare "rm -rf '$work/run' && mkdir -p '$work/run'" \
    -n launcher "TMPDIR='$work/run' '$bin/update_check_download' 'http://127.0.0.1:$port/loginver.html?cldver=1_2'" \
    -n curl "curl -sf -o '$work/run/new.exe' 'http://127.0.0.1:$port/new.exe'"
python3 - "$work/dl.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ours, peer = r["launcher"]["median"], r["curl"]["median"]
print(f"launcher {ours*1000:.1f} ms, curl -o {peer*1000:.1f} ms (medians of 30); "
      f"time ratio launcher/curl = {ours / peer:.2f} (goal <= 1.10)")
PY
