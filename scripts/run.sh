#!/usr/bin/env bash
# Installs what is missing, builds, and scans plug-in folders and DLLs (Linux
# or Windows paths) into build/plugins.json with VuziRoduzo-scan.exe; without
# a path, the bundled demo plug-ins, one of which crashes and one hangs.
# Arguments that begin with "--" go to the tool as they are (e.g. --rescan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

arguments=(--db "$(winepath -w "$build_dir/plugins.json" 2>/dev/null)")
paths=0
for argument in "$@"; do
  if [ -e "$argument" ]; then
    arguments+=("$(winepath -w "$argument" 2>/dev/null)")
    paths=$((paths + 1))
  else
    arguments+=("$argument")
    case "$argument" in --*) ;; *) paths=$((paths + 1)) ;; esac
  fi
done
# Without a path: the demo plug-ins, with a timeout short enough to see the
# hanging one recovered within seconds.
if [ "$paths" -eq 0 ]; then
  arguments+=(--timeout 5 "$(winepath -w "$build_dir/demo" 2>/dev/null)")
fi
# Wine's background processes must not hold our standard output open.
wineboot </dev/null >/dev/null 2>&1 || true
exec wine "$build_dir/VuziRoduzo-scan.exe" "${arguments[@]}"
