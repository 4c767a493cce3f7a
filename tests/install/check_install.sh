#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds a small host against it
# twice, through find_package(Quorvex) and through pkg-config, then runs both.
#   check_install.sh BUILD_DIR [EXTRA_CXXFLAGS]
# EXTRA_CXXFLAGS carries the sanitizer flags of a sanitized library to the host.
set -euo pipefail
build=$1
flags=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quorvex-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
libdir=$(dirname "$(find "$prefix" -name 'libquorvex.so' | head -n 1)")
[ -n "$libdir" ] || { echo "no libquorvex.so under $prefix"; exit 1; }
soname=$(objdump -p "$libdir/libquorvex.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libquorvex.so.0" ] || { echo "unexpected soname '$soname'"; exit 1; }
[ -e "$libdir/$soname" ] || { echo "no $soname link in $libdir"; exit 1; }
[ -f "$prefix/include/quorvex/quorvex.h" ] || { echo "public headers not installed"; exit 1; }

mkdir -p "$work/logs"
# find_package
cmake -S "$here/host" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/host.log" 2>&1 ||
  { cat "$work/host.log"; exit 1; }
cmake --build "$work/cmake-host" >>"$work/host.log" 2>&1 || { cat "$work/host.log"; exit 1; }
out=$(LD_LIBRARY_PATH="$libdir" "$work/cmake-host/host" "$work/logs")
[ "$out" = "Timeout." ] || { echo "find_package host printed '$out'"; exit 1; }

# pkg-config
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086
g++ -std=c++20 $flags "$here/host/host.cpp" -o "$work/pc-host" $(pkg-config --cflags --libs quorvex)
out=$(LD_LIBRARY_PATH="$libdir" "$work/pc-host" "$work/logs")
[ "$out" = "Timeout." ] || { echo "pkg-config host printed '$out'"; exit 1; }
[ -s "$work/logs/QuorvexLog.txt" ] || { echo "the host wrote no log"; exit 1; }

echo "install ok: $soname, find_package(Quorvex) and pkg-config hosts built and ran"
