#!/usr/bin/env bash
# The launcher's start under the thread sanitizer: builds the tsan preset, runs the start-race
# test program, then starts the real launcher on a virtual display against the demo server
# until its portal shows, and reports the sanitizer's findings that involve the project's own
# code (Qt and the browser engine are uninstrumented; their reports are suppressed).
# Exits non-zero when a report names the project's code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset tsan >/dev/null
cmake --build build-tsan --target quorvane quorvane-demo-server zorhelper test_skin_start

root=$(mktemp -d /tmp/quorvane-tsan.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pkill -KILL -f "$root/" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
export QTWEBENGINE_DISABLE_SANDBOX=1 HOME="$root/home" TMPDIR="$root/tmp"
export XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache"
mkdir -p "$HOME" "$TMPDIR"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan/qt_suppressions.txt halt_on_error=0 report_signal_unsafe=0 log_path=$root/tsan"

QT_QPA_PLATFORM=offscreen build-tsan/bin/test_skin_start

build-tsan/bin/quorvane-demo-server --port 18080 >/dev/null 2>&1 &
pids+=($!)
display=:$((150 + RANDOM % 90))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 2
cp build-tsan/bin/quorvane "$root/quorvane"
DISPLAY=$display "$root/quorvane" >/dev/null 2>"$root/stderr.txt" &
launcher=$!
pids+=($launcher)
log="$TMPDIR/aa_updateself_苇舟zor_log.txt"
shown=no
for _ in $(seq 1 240); do
  if grep -q "timer check stop" "$log" 2>/dev/null; then shown=yes; break; fi
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.5
done
sleep 3
kill -TERM "$launcher" 2>/dev/null || true
wait "$launcher" 2>/dev/null || true
echo "portal shown under the sanitizer: $shown"

reports=$(cat "$root"/tsan.* 2>/dev/null || true)
total=$(grep -c "WARNING: ThreadSanitizer" <<<"$reports" || true)
# A report counts when the racing accesses themselves are in the project's code; a thread that
# the engine started from the launcher's start-up shows the launcher only in where it was made.
ours=$(awk '/WARNING: ThreadSanitizer/{r=""; access=""; inAccess=1}
            /^  (Location is|Thread T|Mutex )/{inAccess=0}
            {r=r"\n"$0; if (inAccess) access=access"\n"$0}
            /^SUMMARY/{ if (access ~ /quorvane::|zorhelper/) print r }' <<<"$reports")
echo "sanitizer reports left after the suppressions: $total"
if [[ -n "$ours" ]]; then
  echo "reports that name the project's code:"
  echo -e "$ours"
  exit 1
fi
[[ "$shown" == yes ]] || { echo "the launcher did not reach its portal"; exit 1; }
echo "no report names the project's code"
