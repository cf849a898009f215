#!/usr/bin/env bash
# The main job: builds the host executable and runs Torvi on the sample PC:
# hard disk C: with the CD list in C:\NCD, the sample CD in drive E:, and the
# resident redirector watching E:. Then the same with the real TORVI.COM in
# DOSBox.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --target torvi >/dev/null
machine=(--disk "C=$top/samples/disk-c" --cd "E=$top/samples/cd-beispiel" --set 'NCD=C:\NCD' --velmar E
         --velmar-target 'C:\NCD\ALT.NCD')
for tail in "" "/OFF"; do
    echo "=== TORVI $tail"
    "$top/build/torvi" "${machine[@]}" -- $tail 2>&1 || true
done

"$top/scripts/dos-build.sh" "$top/build-dos" >/dev/null
for tail in "" "/OFF"; do
    echo "=== TORVI $tail in DOSBox"
    python3 "$top/tests/dos/dosbox_run.py" --build-dir "$top/build-dos" --c "$top/samples/disk-c" \
        --cd "$top/samples/cd-beispiel" --set 'NCD=C:\NCD' --velmar E: TORVI $tail || true
done
