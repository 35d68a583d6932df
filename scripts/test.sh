#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test of both builds (the
# x86 build in build/, the x64 build in build/x64/) under a private X display
# and one persistent Wine server. Extra arguments go to ctest, for both builds
# (for example: -R splash).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
source "$root/scripts/wine-env.sh"
bash "$root/scripts/build.sh" >/dev/null

# A display of our own: the splash needs one, and CI has none.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
rm -f "$display_file"

# One Wine server for the whole run saves a second per test program.
wineserver -p 2>/dev/null || true
# Wine's own background processes start with the first program; started here,
# they hold no test's output pipe open after the test has ended.
"$wine64_loader" wineboot </dev/null >/dev/null 2>&1 || true
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Test programs run side by side, one per processor: most of their time is
# spent waiting for servers that start, crash, dump or hang. More at once would
# slow the crash dumps, which a crashed server waits for only so long. Those
# that need the display alone say so themselves (RUN_SERIAL).
jobs=$(nproc)
failed=0
run_tests() {
  (cd "$1" && ctest --output-on-failure --timeout 600 -j "$jobs" "${@:2}") || failed=1
}

if runs_32bit_programs; then
  echo "test: the x86 build ($build_dir)"
  run_tests "$build_dir" "$@"
else
  echo "test: skipping the tests of the x86 build: $kernel_without_32bit_reason. Skipped:"
  (cd "$build_dir" && ctest -N "$@" | grep "Test *#" | sed 's/^ */  /')
fi
echo "test: the x64 build ($build_dir/x64)"
run_tests "$build_dir/x64" "$@"
exit "$failed"
