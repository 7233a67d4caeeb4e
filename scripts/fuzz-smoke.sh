#!/usr/bin/env bash
# A short run of each libFuzzer target of the resource helper (clang, build-fuzz/): every
# target from its seeds for --seconds N (60 unless given), one after another. Exits non-zero
# when a target finds a crash, a hang or a memory blow-up; its reproducer stays in
# build-fuzz/fuzz-smoke/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --seconds=*) seconds=${1#*=}; shift ;;
    *) echo "usage: $0 [--seconds N]" >&2; exit 2 ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "--seconds needs a whole number" >&2; exit 2 ;; esac

targets="frame_assembler:frames list_reader:lists request_handler:requests websocket:websocket"
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  # A development build (the demo update key, no tests): it is never shipped.
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZORHELPER_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_DEMO_KEY=ON -DQUORVANE_BUILD_TESTS=OFF
fi
build_targets=""
for t in $targets; do build_targets="$build_targets zorhelper_fuzz_${t%%:*}"; done
# shellcheck disable=SC2086
cmake --build build-fuzz --target $build_targets -j2

status=0
for t in $targets; do
  target=${t%%:*} seeds=${t#*:}
  work=build-fuzz/fuzz-smoke/$target
  rm -rf "$work" && mkdir -p "$work/corpus"
  echo "== $target: $seconds s"
  # New inputs go to the run's own folder (absolute: a target may change its working folder);
  # the seeds are only read.
  if ! (cd "$work" && "$root/build-fuzz/bin/zorhelper_fuzz_$target" -max_total_time="$seconds" \
        -rss_limit_mb=512 -timeout=5 -print_final_stats=1 "$root/$work/corpus" "$root/resource_helper/fuzz/corpus/$seeds" \
        >log.txt 2>&1); then
    echo "FAILED: $target (see $work/log.txt; reproducer: $(ls "$work" | grep -E '^(crash|timeout|oom|leak)-' | head -1))" >&2
    tail -20 "$work/log.txt" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/log.txt" || true
  fi
done
exit $status
