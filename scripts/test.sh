#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test with ctest.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=offscreen
# The run's own temporary root: what the tests leave there (files or processes) is theirs.
run_tmp=$(mktemp -d /tmp/quorvane-run.XXXXXX)
status=0
TMPDIR="$run_tmp" ctest --preset default -j2 || status=$?
# Every test ends what it started; a process still running from the build or the temporary
# root is a test's leftover.
bash tests/support/leftover_processes.sh build "$run_tmp" || status=1
rm -rf "$run_tmp"
exit $status
