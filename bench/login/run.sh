#!/usr/bin/env bash
# The portal's way back from a renderer that ended: the renderer killed under the portal to the
# portal painted again, against the reload command's fresh load of the same page, medians of the
# same run.
# Usage: bench/login/run.sh <bin dir> [rounds]   (a build with QUORVANE_BUILD_BENCH=ON)
set -euo pipefail
bin=${1:?usage: run.sh <bin dir> [rounds]}
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QTWEBENGINE_DISABLE_SANDBOX=1 \
    "$bin/portal_renderer_end_bench" "${2:-15}"
