#!/usr/bin/env bash
# The main job, on the sample PC of samples/: hard disk C: with the CD list
# in C:\NCD, the sample CD in drive E:, the resident redirector watching E:.
# First Torvi on the simulated PC (the host executables), two pictures of
# the screen for the README (docs/pictures/), then the whole
# system in DOSBox: VELMAR.COM loaded for E:, TORVI.COM, a program that reads
# E:\TREEINFO.NCD through DOS, TORVI /OFF and the read again. It builds
# both host executables, build/torvi and build/lidra, and the DOS build into
# build/build-dos, where the host executables find VELMAR.COM; JOBS (default:
# the cores) limits the compilers that run at once. BUILD_DIR names another
# build folder, PICTURES_DIR another folder for the pictures. It fails when
# a step fails: a build, a host executable's own error (64 and above: its
# options, files or a stopped run) or a picture not drawn; the programs'
# own exit codes are part of what it shows.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/jobs.sh"
"$top/scripts/setup.sh" host dos
# The builds say nothing unless they fail.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quietly() { "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }; }
build=${BUILD_DIR:-$top/build}
quietly cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
quietly cmake --build "$build" -j "$jobs" --target torvi lidra
# The folder the host build was configured with for VELMAR.COM (--velmar).
export DOS_BUILD_DIR="$build/build-dos"
quietly "$top/scripts/dos-build.sh" "$DOS_BUILD_DIR"
# A program's own exit code is shown; the host executable's own (64 and
# above) ends the main job.
run() {
    local code=0
    "$@" || code=$?
    [ "$code" -lt 64 ] || { echo "run-sample: ${1##*/} ended with $code" >&2; exit "$code"; }
}

echo "##### On the simulated PC: build/torvi, VELMAR's target before the run C:\\NCD\\ALT.NCD"
machine=(--disk "C=$top/samples/disk-c" --cd "E=$top/samples/cd-beispiel" --set 'NCD=C:\NCD' --velmar E
         --velmar-target 'C:\NCD\ALT.NCD')
for tail in "" "/OFF"; do
    echo "=== TORVI${tail:+ $tail}"
    run "$build/torvi" "${machine[@]}" -- $tail 2>&1
done

echo
echo "##### Pictures of the screen as the PC's monitor shows it (--screen-png):"
pictures=${PICTURES_DIR:-$top/docs/pictures}
mkdir -p "$pictures"
# picture FILE WHAT EXECUTABLE OPTIONS...
picture() {
    local file=$1 what=$2; shift 2
    rm -f "$pictures/$file"
    "$1" --screen-png "$pictures/$file" "${@:2}" >/dev/null 2>"$log" || true
    if [ -s "$pictures/$file" ]; then echo "    $pictures/$file: $what"; else cat "$log"; exit 1; fi
}
# TORVI /CHANGE opens the door and waits for a key: the picture shows the
# dialog as it waits, once the simulated PC has stopped waiting for a key
# that nobody types.
picture disc-change-dialog.png "TORVI /CHANGE, its disc change dialog" "$build/torvi" "${machine[@]}" -- /CHANGE
picture lidra.png "LIDRA with the sample CD in the drive, a key pressed at its prompt" \
    "$build/lidra" --cd "E=$top/samples/cd-beispiel" --keys-on 'Taste drücken:x'

echo
echo "##### In DOSBox: the whole system, one DOS session. TREEREAD opens and reads"
echo "##### E:\\TREEINFO.NCD through DOS, as a directory-changer tool does, and shows"
echo "##### \"ok\" and the bytes it read (or \"error\" and the DOS error code)"
python3 "$top/tests/dos/dosbox_run.py" --build-dir "$DOS_BUILD_DIR" --c "$top/samples/disk-c" \
    --cd "$top/samples/cd-beispiel" --set 'NCD=C:\NCD' \
    --then TORVI --then 'TREEREAD CON O E:\TREEINFO.NCD' \
    --then 'TORVI /OFF' --then 'TREEREAD CON O E:\TREEINFO.NCD' \
    VELMAR E:
