#!/usr/bin/env bash
# The Flash player start benchmark: navigation to the demo movie's first frame in a browser
# control as the launcher runs it (a renderer process per site, EnableFlashPlayer, the player readied
# by FlashPlayerWarmUp as while the portal shows), for the run's first game start and the later
# ones, against the same page in a bare QWebEngineView that loads the same player with a plain
# <script> from a local file server (a fresh profile each time); medians of the same run.
# Usage: bench/flash/run.sh <bin dir> [rounds]   (a build with QUORVANE_BUILD_BENCH=ON)
set -euo pipefail
bin=${1:?usage: run.sh <bin dir> [rounds]}
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=1 \
    "$bin/flash_first_frame_bench" "${2:-10}"
