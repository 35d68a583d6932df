#!/usr/bin/env bash
# Installs what is missing, builds, and scans plug-in folders and DLLs (Linux
# or Windows paths) into build/plugins.json with VuziRoduzo-scan.exe; without
# a path, the bundled demo plug-ins of both machine types, one of which
# crashes and one hangs. Writes the inventory page build/plugins.html beside
# the database and prints its path. Arguments that begin with "--" go to the
# tool as they are (e.g. --rescan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

windows_path() {
  "$wine64_loader" winepath -w "$1" 2>/dev/null
}

# The 64-bit tool, with both servers beside it. On a kernel without 32-bit
# support the x86 server cannot start, and the x86 DLLs' entries say so.
tool="$build_dir/x64/VuziRoduzo-scan.exe"
runs_32bit_programs || echo "run: $kernel_without_32bit_reason; x86 plug-ins cannot be scanned" >&2

arguments=(--db "$(windows_path "$build_dir/plugins.json")")
page="$build_dir/plugins.html"
demo=1
for argument in "$@"; do
  case "$argument" in
    --html) page="" ;;              # the user names the page
    --folders) page="" demo=0 ;;    # lists the standard folders and scans nothing
  esac
done
[ -z "$page" ] || arguments+=(--html "$(windows_path "$page")")
paths=0
for argument in "$@"; do
  if [ -e "$argument" ]; then
    arguments+=("$(windows_path "$argument")")
    paths=$((paths + 1))
  else
    arguments+=("$argument")
    case "$argument" in --*) ;; *) paths=$((paths + 1)) ;; esac
  fi
done
# Without a path: the demo plug-ins, with a timeout short enough to see the
# hanging one recovered within seconds.
if [ "$paths" -eq 0 ] && [ "$demo" -eq 1 ]; then
  arguments+=(--timeout 5 "$(windows_path "$build_dir/demo")" "$(windows_path "$build_dir/x64/demo")")
fi
# Wine's background processes must not hold our standard output open.
"$wine64_loader" wineboot </dev/null >/dev/null 2>&1 || true
status=0
"$wine64_loader" "$tool" "${arguments[@]}" || status=$?
if [ -n "$page" ] && [ -f "$page" ] && [ "$status" -le 1 ]; then
  echo "run: the inventory page is $page"
fi
exit "$status"
