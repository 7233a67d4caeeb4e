#!/usr/bin/env bash
# Fails when a process started by the test run is still alive: one whose program or working
# folder lies under one of the given folders (the build folder, the run's temporary root).
# Waits a few seconds first, so that processes ending on their own are not reported.
# Usage: leftover_processes.sh <folder>...
set -uo pipefail
roots=()
for r in "$@"; do roots+=("$(realpath -m "$r")/"); done
# The check's own helper processes must not count as leftovers.
cd /

under_a_root() {
  local p=$1
  for r in "${roots[@]}"; do [[ "$p/" == "$r"* ]] && return 0; done
  return 1
}

leftovers() {
  local dir name target pid
  # One find over /proc reads every link without a process per entry.
  find /proc -mindepth 2 -maxdepth 2 -path '/proc/[0-9]*' \( -name exe -o -name cwd \) \
      -printf '%h\t%f\t%l\n' 2>/dev/null |
    while IFS=$'\t' read -r dir name target; do
      pid=${dir#/proc/}
      [[ $pid == "$$" ]] && continue
      target=${target% (deleted)}
      [[ -n $target ]] && under_a_root "$target" || continue
      echo "$pid [$name $target] $(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null | cut -c1-200)"
    done | sort -u -n
}

for _ in $(seq 1 25); do
  found=$(leftovers)
  [[ -z $found ]] && exit 0
  sleep 0.2
done
echo "processes started by the tests are still running:"
echo "$found"
exit 1
