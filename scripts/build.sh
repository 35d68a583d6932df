#!/usr/bin/env bash
# Configures (once) and builds both servers with everything around them: the
# x86 build into $BUILD_DIR (default: build), the x64 build into
# $BUILD_DIR/x64. Arguments go to make (for example a target name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

# build_tree FOLDER TOOLCHAIN [make arguments...]
build_tree() {
  local folder=$1 toolchain=$2
  shift 2
  if [ ! -f "$folder/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$folder" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" >/dev/null
  fi
  cmake --build "$folder" -j "$(nproc)" -- --no-print-directory "$@"
}

build_tree "$build_dir" toolchain-i686-w64-mingw32.cmake "$@"
build_tree "$build_dir/x64" toolchain-x86_64-w64-mingw32.cmake "$@"

# The two servers ship side by side: each build's scan tool finds the server
# of either machine type beside it.
for server in "$build_dir/VuziRoduzo-x86.exe:$build_dir/x64" "$build_dir/x64/VuziRoduzo-x64.exe:$build_dir"; do
  if [ -f "${server%%:*}" ]; then
    cp -p "${server%%:*}" "${server#*:}/"
  fi
done
