#!/usr/bin/env bash
# Installs what building and testing the scan servers needs on Debian 12, and
# creates the Wine prefix once. Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake make
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
  xvfb xauth x11-apps xcompmgr
  googletest
  nlohmann-json3-dev libcli11-dev
  python3
  chromium
  time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/wine-env.sh"

# The browser tests drive Chromium with a driver from the npm registry, at
# the version tests/page/package-lock.json names.
if ! command -v npm >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
page_tests="$here/tests/page"
if [ ! -f "$page_tests/node_modules/.package-lock.json" ] ||
   [ "$page_tests/package-lock.json" -nt "$page_tests/node_modules/.package-lock.json" ]; then
  echo "setup: installing the browser tests' driver into $page_tests/node_modules"
  # Without it the browser tests are skipped, with the reason; nothing else needs it.
  (cd "$page_tests" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    echo "setup: npm could not install the browser tests' driver; those tests will be skipped" >&2
fi

# Both servers are still built; the test script then runs the x64 tests only.
if ! runs_32bit_programs; then
  echo "setup: $kernel_without_32bit_reason; only the x64 server and its tests can run" >&2
fi

# The Wine prefix lives in the build tree. A prefix made for 32-bit programs
# only cannot run the x64 server: it is made anew.
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -qx '#arch=win64' "$WINEPREFIX/system.reg"; then
  echo "setup: replacing the 32-bit Wine prefix $WINEPREFIX with a 64-bit one"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating Wine prefix $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wine64_loader" wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
