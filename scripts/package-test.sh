#!/usr/bin/env bash
# Builds the Debian package, checks it (lintian, desktop-file-validate, appstreamcli), installs
# it, starts the installed launcher against the demo server on a virtual display until the
# portal shows, removes the package and checks that none of its files remain.
# Run as root on Debian 12; it installs and removes the package "quorvane" on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The package is built as a packager builds it (the "package" preset), with a key of this test's
# own: the preset refuses the demo key, and the package never updates itself anyway.
key_dir=$(mktemp -d /tmp/quorvane-package-key.XXXXXX)
openssl genpkey -algorithm ed25519 -out "$key_dir/release.pem"
release_key=$(openssl pkey -in "$key_dir/release.pem" -pubout -outform DER | tail -c 32 | base64)
rm -rf "$key_dir"
cmake --preset package -DQUORVANE_UPDATE_PUBLIC_KEY="$release_key"
cmake --build --preset package
(cd build-package && rm -f quorvane_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build-package/quorvane_*.deb)
echo "package: $deb"

lintian --fail-on error,warning "$deb"
desktop-file-validate packaging/io.github.quorvane.Quorvane.desktop
appstreamcli validate --no-net build-package/packaging/gen/io.github.quorvane.Quorvane.metainfo.xml

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends "./$deb" >/dev/null
files=$(dpkg -L quorvane | while read -r f; do [[ -f "$f" ]] && echo "$f"; done)
private_before=$(find /usr/lib/quorvane -printf '%p %s %T@\n' | sort)

work=$(mktemp -d /tmp/quorvane-package-test.XXXXXX)
demo_pid=
launcher_pid=
cleanup() {
  [[ -n "$launcher_pid" ]] && kill -9 -- "-$launcher_pid" 2>/dev/null || true
  [[ -n "$demo_pid" ]] && kill "$demo_pid" 2>/dev/null || true
  pkill -9 -f "$work/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
touch "$work/start-mark"
build-package/bin/quorvane-demo-server --port 18080 >/dev/null 2>&1 &
demo_pid=$!

# No TMPDIR: the launcher keeps its temporary files in the user's own cache folder.
export HOME="$work/home" QTWEBENGINE_DISABLE_SANDBOX=1
unset TMPDIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR QT_QPA_PLATFORM
setsid xvfb-run -a -s "-screen 0 1920x1080x24" quorvane </dev/null >"$work/launcher.out" 2>&1 &
launcher_pid=$!

user_tmp="$HOME/.cache/quorvane/tmp"
log="$user_tmp/aa_updateself_苇舟zor_log.txt"
shown=no
for _ in $(seq 1 600); do
  if grep -q "timer check stop" "$log" 2>/dev/null; then shown=yes; break; fi
  sleep 0.1
done
status=0
if [[ $shown == yes ]]; then
  echo "ok   the installed launcher shows the portal"
else
  echo "FAIL the installed launcher never showed the portal"; status=1
  tail -40 "$log" 2>/dev/null || true; tail -20 "$work/launcher.out" || true
fi
if [[ -f /usr/lib/quorvane/flashplayer/ruffle.js ]] && ls /usr/lib/quorvane/flashplayer/*.wasm >/dev/null 2>&1 \
   && [[ -f /usr/share/doc/quorvane/flashplayer-LICENSE.MIT ]] \
   && ! grep -q "no Flash player at" "$work/launcher.out"; then
  echo "ok   the Flash player is installed in /usr/lib/quorvane/flashplayer and found"
else
  echo "FAIL the Flash player is missing or not found"; status=1
  ls -l /usr/lib/quorvane/flashplayer 2>&1 | head; grep "Flash" "$work/launcher.out" | head
fi
if grep -q "updates come from the package manager" "$log" 2>/dev/null && ! grep -q "UpdateSelfThread.Start" "$log"; then
  echo "ok   the self-update check is skipped: updates come from the package manager"
else
  echo "FAIL the package-managed launcher did not skip its self-update check"; status=1
fi
if [[ -f "$log" && "$(stat -c '%a %U' "$user_tmp")" == "700 $(id -un)" ]] \
   && [[ -z "$(find /tmp -maxdepth 1 -name 'aa_updateself_*' -newer "$work/start-mark")" ]]; then
  echo "ok   log and state are in the per-user folder $user_tmp (mode 0700), none in /tmp"
  ls "$user_tmp"
else
  echo "FAIL the log or state is not in the per-user folder"; status=1
  ls -la "$user_tmp" 2>&1; find /tmp -maxdepth 1 -name 'aa_updateself_*' -newer "$work/start-mark"
fi
if [[ -x "$HOME/vamogame/zor/zorhelper.exe" ]]; then
  echo "ok   the helper is deployed into the user's game directory"
else
  echo "FAIL no helper in the user's game directory"; status=1
fi
if [[ "$(find /usr/lib/quorvane -printf '%p %s %T@\n' | sort)" == "$private_before" ]]; then
  echo "ok   nothing was written into the installation folders"
else
  echo "FAIL the launcher changed its installation folders"; status=1
fi
kill -9 -- "-$launcher_pid" 2>/dev/null || true
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=

apt-get purge -y quorvane >/dev/null
left=$(for f in $files; do [[ -e "$f" ]] && echo "$f"; done || true)
if [[ -z "$left" ]]; then
  echo "ok   removal leaves none of the package's files"
else
  echo "FAIL left after removal: $left"; status=1
fi
exit $status
