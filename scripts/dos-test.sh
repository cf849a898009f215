#!/usr/bin/env bash
# Builds the DOS programs and runs the DOSBox scenarios (needs the packages
# of scripts/dos-packages.txt).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/jobs.sh"
out=${1:-"$top/build-dos"}
"$top/scripts/dos-build.sh" "$out"
ctest --test-dir "$out" --output-on-failure -j "$jobs"
