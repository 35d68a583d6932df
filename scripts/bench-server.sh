#!/usr/bin/env bash
# Installs what is missing, builds, and times the scan server against the
# bare loop (bench/server/): start-up, ordinary requests, shells of 1,000 and
# 10,000 sub-plugins, a CLAP module of two plug-ins, memory over 2,000
# requests. Everything runs on one CPU, under a private X display and a Wine
# server of its own. Extra arguments go to the driver (--quick for a short
# run, --shells for the two shell figures alone, --clap for the CLAP figure
# alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

# Cross-CPU wake-ups under Wine cost more than a whole channel line: the
# server, the bare loop, the driver and the Wine server share one CPU.
cpu=$(( $(nproc) - 1 ))
pin=(taskset -c "$cpu")

display_file=$(mktemp)
"${pin[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"

# One persistent Wine server, started pinned, so that its CPU is ours too.
"${pin[@]}" wineserver -p 2>/dev/null || true
"${pin[@]}" wineboot </dev/null >/dev/null 2>&1 || true
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

"${pin[@]}" wine "$build_dir/bench-server.exe" "$@"
