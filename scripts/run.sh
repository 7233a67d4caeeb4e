#!/usr/bin/env bash
# Installs what is needed, builds, starts the bundled demo server and runs the launcher
# against it. Without a display it runs on a virtual one (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
export QTWEBENGINE_DISABLE_SANDBOX=1

demo_pid=
if [[ -x build/bin/quorvane-demo-server ]]; then
  demo_out=$(mktemp)
  build/bin/quorvane-demo-server --port 18080 >"$demo_out" &
  demo_pid=$!
  trap '[[ -n "$demo_pid" ]] && kill "$demo_pid" 2>/dev/null || true; rm -f "$demo_out"' EXIT
  # The launcher asks the server at once: start it only once the server listens.
  for _ in $(seq 1 100); do
    grep -q "listening on" "$demo_out" && break
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      echo "the demo server could not start; is port 18080 taken by another program?" >&2
      exit 1
    fi
    sleep 0.1
  done
  cat "$demo_out"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/quorvane "$@"
else
  build/bin/quorvane "$@"
fi
