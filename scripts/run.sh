#!/usr/bin/env bash
# Installs what is missing, builds, and scans the plug-ins given as arguments
# (Windows or Linux paths; the demo plug-ins by default), printing the
# server's channel lines. The x86 server scans unless the first argument is
# --x64; plug-ins must be built for the server's machine type.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" >&2
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

# The host driver of each build starts the server beside it.
platform_build="$build_dir"
if [ "${1:-}" = "--x64" ]; then
  shift
  platform_build="$build_dir/x64"
elif ! runs_32bit_programs; then
  echo "run: $kernel_without_32bit_reason; scan with --x64" >&2
  exit 1
fi

# Without arguments: the demo effect, instrument and shell.
[ $# -gt 0 ] || set -- "$platform_build/demo/DemoEcho.dll" "$platform_build/demo/DemoSynth.dll" \
  "$platform_build/demo/DemoBundle.dll"

requests=()
for plugin in "$@"; do
  if [ -e "$plugin" ]; then
    requests+=("$("$wine64_loader" winepath -w "$plugin" 2>/dev/null)")
  else
    requests+=("$plugin")
  fi
done
# Wine's background processes must not hold our standard output open.
"$wine64_loader" wineboot </dev/null >/dev/null 2>&1 || true
exec "$wine64_loader" "$platform_build/VuziRoduzo-host.exe" "${requests[@]}"
