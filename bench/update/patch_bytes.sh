#!/usr/bin/env bash
# The small update's goal: the bytes an updating launcher fetches for two consecutive builds of the
# real launcher, with the patch against the whole download (goal <= 0.2).
#
# Builds the `quorvane` program at two commits (default HEAD~1 and HEAD; give two that differ in
# the program, e.g. an ordinary change) in temporary clones, publishes the newer with
# `quorvane-publish launcher` and `patches --previous <older>`, serves it from nginx and runs the
# launcher's real update check twice, each from a fresh state: once as the older program (it takes
# the patch), once as a program the release has no patch for (it fetches the whole program). Both
# must save exactly the newer program, verified. The bytes are what nginx sent (bodies), every
# request of the check included: manifest, signatures, patch list, patch or program.
#
# With the Debian differs installed (zstd, bsdiff, xdelta3: `apt-get install zstd bsdiff xdelta3`) it
# also prints the size each makes of the same two programs: the measurement the differ was chosen by.
#
# Usage: bench/update/patch_bytes.sh <bin dir> [<older commit> <newer commit>]
#   <bin dir>: a build with QUORVANE_BUILD_BENCH=ON (update_patch_fetch, quorvane-publish);
#   needs nginx, ccache optional (the clones share its cache).
set -euo pipefail
bin=$(cd "${1:?usage: patch_bytes.sh <bin dir> [<older commit> <newer commit>]}" && pwd)
older=${2:-HEAD~1}
newer=${3:-HEAD}
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/quorvane-patch-bench.XXXXXX)
chmod 755 "$work" # nginx workers may run as another user
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

build() { # $1: commit, $2: folder
    git -C "$source" rev-parse --verify -q "$1^{commit}" >/dev/null || { echo "no commit $1" >&2; exit 1; }
    git clone -q --no-checkout "$source" "$work/$2"
    git -C "$work/$2" checkout -q "$(git -C "$source" rev-parse "$1")"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    (cd "$work/$2" && cmake --preset default -DQUORVANE_BUILD_TESTS=OFF "${launcher[@]}" >"$work/$2.configure.log" &&
        CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=1 cmake --build build -j4 --target quorvane >"$work/$2.build.log") ||
        { tail -20 "$work/$2.build.log" >&2; exit 1; }
    cp "$work/$2/build/bin/quorvane" "$work/$2.program"
    rm -rf "$work/$2"
}
echo "== building quorvane at $older and $newer (load average $(cut -d' ' -f1-3 /proc/loadavg))"
build "$older" older
build "$newer" newer
if cmp -s "$work/older.program" "$work/newer.program"; then
    echo "the two commits build the same program: give two that differ in it" >&2
    exit 1
fi

differs() { # the same two programs through each differ on PATH: bytes of the patch, seconds to make it
    local o="$work/older.program" n="$work/newer.program" d="$work/differs"
    mkdir -p "$d"
    measure() { # $1: name, $2: patch file, rest: command
        local name=$1 out=$2 t0 t1
        shift 2
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "  $name: failed"; return; }
        t1=$(date +%s.%N)
        printf '  %-34s %9d bytes (%.4f of the program), made in %.1f s\n' "$name" "$(stat -c %s "$out")" \
            "$(python3 -c "print($(stat -c %s "$out") / $(stat -c %s "$n"))")" "$(python3 -c "print($t1 - $t0)")"
    }
    echo "== differs on the same two programs"
    if command -v zstd >/dev/null; then
        measure "zstd -19 --long --patch-from" "$d/z19" zstd -q -f -19 --long=27 --patch-from="$o" "$n" -o "$d/z19"
        measure "zstd --ultra -22 --long --patch-from" "$d/z22" zstd -q -f --ultra -22 --long=27 --patch-from="$o" "$n" -o "$d/z22"
        measure "zstd -19 (whole program, no reference)" "$d/whole" zstd -q -f -19 "$n" -o "$d/whole"
    fi
    command -v bsdiff >/dev/null && measure "bsdiff" "$d/bs" bsdiff "$o" "$n" "$d/bs"
    command -v xdelta3 >/dev/null && measure "xdelta3 -9 -S djw" "$d/xd" xdelta3 -f -e -9 -S djw -s "$o" "$n" "$d/xd"
    return 0
}
differs

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
key="$work/key.pem"
cp "$source/demo/demo-only-signing-key/DEMO_ONLY_private_key.pem" "$key"
chmod 600 "$key"
mkdir -p "$work/www"
cp "$work/newer.program" "$work/quorvane-9.0.1"
"$bin/quorvane-publish" launcher --program "$work/quorvane-9.0.1" --version 9.0.1 \
    --url "http://127.0.0.1:$port/launcher/quorvane-9.0.1" --key "$key" --out "$work/www/launcher" >/dev/null
start=$(date +%s.%N)
"$bin/quorvane-publish" patches --dir "$work/www/launcher" --previous "$work/older.program" --key "$key"
made=$(python3 -c "import time; print(f'{time.time() - $start:.1f}')")

mkdir -p "$work/nginx/tmp"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  log_format bytes '\$uri \$status \$body_bytes_sent';
  access_log $work/nginx/access.log bytes;
  sendfile on;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/launcher/loginver.html" && break; sleep 0.1; done

check() { # $1: name, $2: the running program; prints the bytes nginx sent for the check
    mkdir -p "$work/$1/tmp" "$work/$1/home"
    : >"$work/nginx/access.log"
    kill -USR1 "$server" # reopen the emptied log
    sleep 0.2
    local saved
    saved=$(TMPDIR="$work/$1/tmp/" HOME="$work/$1/home" "$bin/update_patch_fetch" \
        "http://127.0.0.1:$port/launcher/loginver.html?cldver=1_2" "$2")
    cmp -s "$saved" "$work/newer.program" || { echo "$1: the saved program is not the newer build" >&2; exit 1; }
    for _ in $(seq 50); do [[ -s $work/nginx/access.log ]] && break; sleep 0.1; done
    cp "$work/nginx/access.log" "$work/$1.log"
    awk '{ sum += $3 } END { print sum }' "$work/$1.log"
}
patched=$(check patched "$work/older.program")
head -c 4096 /dev/urandom >"$work/unknown.program"
whole=$(check whole "$work/unknown.program")
grep -q "patches/" "$work/patched.log" && ! grep -q "quorvane-9.0.1 200" "$work/patched.log" ||
    { echo "the patched check did not take the patch:" >&2; cat "$work/patched.log" >&2; exit 1; }
grep -q "quorvane-9.0.1 200" "$work/whole.log" ||
    { echo "the whole check did not fetch the program" >&2; exit 1; }
program=$(stat -c %s "$work/newer.program")
patch=$(stat -c %s "$work"/www/launcher/patches/*.zst)
echo "program $program bytes ($(git -C "$source" rev-parse --short "$older") -> $(git -C "$source" rev-parse --short "$newer")), patch $patch bytes (made in $made s)"
echo "fetched by the updating launcher: with the patch $patched bytes, whole $whole bytes"
python3 -c "print(f'patched/whole = {$patched / $whole:.4f} (goal <= 0.2)')"
