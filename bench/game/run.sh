#!/usr/bin/env bash
# The game hand-off benchmark: game window (hand-off to DocumentComplete) against a bare
# QWebEngineView loading the same page, medians of the same run.
# Usage: bench/game/run.sh <bin dir> [rounds]   (a build with QUORVANE_BUILD_BENCH=ON)
set -euo pipefail
bin=${1:?usage: run.sh <bin dir> [rounds]}
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=1 \
    "$bin/game_handoff_bench" "${2:-15}"
