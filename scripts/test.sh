#!/usr/bin/env bash
# Every test: installs what is missing, builds the host build with
# AddressSanitizer and UndefinedBehaviorSanitizer and the DOS build, runs
# the host tests and the DOSBox scenarios, prints the DOS size report, and
# runs each fuzz target for FUZZ_SECONDS (default 20) seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVI_SANITIZE=ON
cmake --build "$top/build-test"
ctest --test-dir "$top/build-test" --output-on-failure -j "$(nproc)"
if [ -f "$top/build-test/build-dos/TORVI.COM" ]; then
    cmake -DDIR="$top/build-test/build-dos" -P "$top/cmake/dos-size-report.cmake"
fi
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
