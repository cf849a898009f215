#!/usr/bin/env bash
# Every test: installs what is missing, builds the host build with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs its tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVI_SANITIZE=ON
cmake --build "$top/build-test"
ctest --test-dir "$top/build-test" --output-on-failure -j "$(nproc)"
