#!/usr/bin/env bash
# Installs what is needed, builds everything, checks the naming style and runs every test with
# ctest: first the fast tests two at a time, then the e2e and load tests one at a time (they need
# the machine, the port 18080 and the display to themselves). Both runs always happen; exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=offscreen
status=0
# A test that needs the machine to itself but lacks its label would run beside the others.
python3 scripts/check_test_labels.py build || status=1
# Every own source follows the naming style (docs/naming.md); without clang-tidy this fails.
python3 scripts/check_naming.py --build-dir build || status=1
# The run's own temporary root: what the tests leave there (files or processes) is theirs.
run_tmp=$(mktemp -d /tmp/quorvane-run.XXXXXX)
TMPDIR="$run_tmp" ctest --preset default -LE 'e2e|load' -j2 || status=1
TMPDIR="$run_tmp" ctest --preset default -L 'e2e|load' -j1 || status=1
# Every test ends what it started; a process still running from the build or the temporary
# root is a test's leftover.
bash tests/support/leftover_processes.sh build "$run_tmp" || status=1
rm -rf "$run_tmp"
exit $status
