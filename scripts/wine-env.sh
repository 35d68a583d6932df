# Sourced by the scripts: the environment every Wine call of the project uses.
project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$project_root/build/wineprefix}"
# One 64-bit prefix runs the x86 programs and the x64 programs alike.
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the prefix never needs .NET or HTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# 64-bit Wine's own loader: it starts x64 programs without any help of the
# kernel's 32-bit support, which the `wine` command (Debian puts the 32-bit
# loader first) needs for every program.
wine64_loader=/usr/lib/wine/wine64

# Some kernels boot with their 32-bit support off (ia32_emulation=off): then
# Wine runs x64 programs only.
runs_32bit_programs() {
  /lib/ld-linux.so.2 --version >/dev/null 2>&1
}
kernel_without_32bit_reason="this kernel does not run 32-bit programs (booted with ia32_emulation=off?), so Wine cannot run x86 programs"
