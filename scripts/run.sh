#!/usr/bin/env bash
# Installs what is missing, builds, and scans the plug-ins given as arguments
# (Windows or Linux paths; the demo plug-ins by default), printing the
# server's channel lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

# Without arguments: the demo effect, instrument and shell.
[ $# -gt 0 ] || set -- "$build_dir/demo/DemoEcho.dll" "$build_dir/demo/DemoSynth.dll" "$build_dir/demo/DemoBundle.dll"

requests=()
for plugin in "$@"; do
  if [ -e "$plugin" ]; then
    requests+=("$(winepath -w "$plugin" 2>/dev/null)")
  else
    requests+=("$plugin")
  fi
done
# Wine's background processes must not hold our standard output open.
wineboot </dev/null >/dev/null 2>&1 || true
exec wine "$build_dir/VuziRoduzo-host.exe" "${requests[@]}"
