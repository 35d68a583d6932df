#!/usr/bin/env bash
# Builds and runs the scanner's benchmark (bench/scanner/): the scan tool
# against a bare client sending the same requests, with one worker on one
# processor and with two workers on two, for plug-ins that spend no time and
# plug-ins that spend 20 ms; a rescan; loading and saving a 10,000-entry
# database; the tool's peak resident set. Each figure beside its baseline.
# Arguments go to the driver: --copies N (plug-ins per scan, 1,000),
# --pairs N (rounds of the 0 ms figures, 7), --slow-pairs N (of the 20 ms
# figures, 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The Wine server takes part in every request: it runs on the processors the
# figure is measured on, and is started anew for each set of figures.
# Wine's background processes must not hold our standard output open.
start_wine() {
  wineserver -k 2>/dev/null || true
  "$@" wineserver -p 2>/dev/null || true
  "$@" wineboot </dev/null >/dev/null 2>&1 || true
}

windows_work=$(winepath -w "$work" 2>/dev/null)

# One worker: the tool, its server, the bare client and the Wine server share
# the last processor (taskset), as the scan server's benchmark does.
cpu=$(( $(nproc) - 1 ))
one_cpu=(taskset -c "$cpu")
start_wine "${one_cpu[@]}"
"${one_cpu[@]}" wine "$build_dir/scanner_bench.exe" one-cpu "$windows_work" "$@"
python3 "$root/bench/scanner/peak_resident_set.py" "$build_dir" "$windows_work"

# Two workers: everything on the first two processors (on a two-core machine,
# both).
if [ "$(nproc)" -ge 2 ]; then
  two_cpus=(taskset -c 0,1)
  start_wine "${two_cpus[@]}"
  "${two_cpus[@]}" wine "$build_dir/scanner_bench.exe" two-cpus "$windows_work" "$@"
else
  echo "two workers: skipped, this machine has one processor"
fi
