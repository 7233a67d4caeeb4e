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
  local pid exe cwd
  for d in /proc/[0-9]*; do
    pid=${d#/proc/}
    [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
    exe=$(readlink "$d/exe" 2>/dev/null) || continue
    cwd=$(readlink "$d/cwd" 2>/dev/null) || cwd=
    exe=${exe% (deleted)}
    if under_a_root "$exe" || { [[ -n $cwd ]] && under_a_root "${cwd% (deleted)}"; }; then
      echo "$pid $(tr '\0' ' ' <"$d/cmdline" 2>/dev/null | cut -c1-200) [exe $exe, cwd $cwd]"
    fi
  done
}

for _ in $(seq 1 50); do
  found=$(leftovers)
  [[ -z $found ]] && exit 0
  sleep 0.1
done
echo "processes started by the tests are still running:"
echo "$found"
exit 1
