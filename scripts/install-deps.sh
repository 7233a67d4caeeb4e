#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent and non-interactive; run as root on Debian 12.
# With --bench it also installs the peers the benchmarks compare against.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools
  qt6-image-formats-plugins libqt6svg6
  libcurl4-openssl-dev libpugixml-dev nlohmann-json3-dev zlib1g-dev libpng-dev libssl-dev libzstd-dev
  libasio-dev libcpp-httplib-dev libxcb1-dev libx11-dev libx11-xcb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  clang-tidy clang-tools python3-yaml
  xvfb xauth x11-utils xdotool xdg-utils curl procps psmisc python3 python3-pil openbox
  fonts-noto-cjk
  lintian desktop-file-utils appstream
)
# The Wayland person-level tests: weston's headless compositor (with its screenshot client),
# Xwayland, and Qt's Wayland plug-in for the launcher without Xwayland.
packages+=(weston xwayland qt6-wayland)
# The boss key's test through the desktop portal runs a D-Bus daemon of its own (Qt's D-Bus
# module comes with qt6-base-dev).
packages+=(dbus-daemon)
# Remembered logins live in the desktop's keyring through the Secret Service (libsecret); their
# tests run Debian's gnome-keyring-daemon on such a bus of their own.
packages+=(libsecret-1-dev gnome-keyring)
# The build fetches the bundled Flash player with npm; a Node.js of another origin that
# brings its own npm is kept.
command -v npm >/dev/null 2>&1 || packages+=(npm)
# The operator's road test serves a published release from Debian's nginx.
packages+=(nginx-light)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(wrk hyperfine valgrind)
  # The differs the small updates' patch is measured against (bench/update/patch_bytes.sh).
  packages+=(zstd bsdiff xdelta3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
