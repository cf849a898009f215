#!/usr/bin/env bash
# Builds the DOS programs into build-dos/ (or the folder given) and prints
# the size report: TORVI.COM, LIDRA.COM, VELMAR.COM and the test helpers;
# and the package for DOS users, build-dos/package/ and TORVIDOS.ZIP.
# JOBS (default: the cores) limits the compilers that run at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/jobs.sh"
out=${1:-"$top/build-dos"}
# Configured once: the build itself configures again when a CMakeLists.txt
# changes, and the DOS project's configure takes seconds.
if [ ! -f "$out/Makefile" ] && [ ! -f "$out/build.ninja" ]; then
    cmake -S "$top/dos" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/dos-i386.cmake" >/dev/null
fi
cmake --build "$out" -j "$jobs"
