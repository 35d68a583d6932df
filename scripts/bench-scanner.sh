#!/usr/bin/env bash
# Builds and runs the scanner's benchmark: scans of a folder of 1,000 copies of
# a plug-in that spends 20 ms in its entry point with --jobs 1 and --jobs 2
# against the bare client loop, a rescan, saving and loading a 10,000-entry
# database, and the tool's peak memory; each figure beside its baseline.
# An argument sets the number of copies (for a quick look: 100).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

# Wine's background processes must not hold our standard output open, and
# must not count in the figures.
wineboot </dev/null >/dev/null 2>&1 || true
wine "$build_dir/scanner_bench.exe" "$@"
