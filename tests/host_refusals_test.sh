#!/usr/bin/env bash
# What the host executables cannot run, as a user meets it: a message on
# standard error and an exit code of their own (64 the command line, 66 a
# file or folder it names, 70 the simulated PC stopped the program, 72 no
# console font for a picture, 74 the screen could not be written), never an
# abort, a run without end or a silent change.
set -u
torvi=${TORVI_HOST_EXE:?}
lidra=${LIDRA_HOST_EXE:?}
dos_build=${DOS_BUILD_DIR:?}
failures=0
passes=0
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/NCD" "$work/cd"
printf '\xeb\xfe' >"$work/LOOP.COM"  # jmp $
head -c 65279 /dev/zero >"$work/LONG.COM"
mkfifo "$work/FIFO.COM" "$work/fifo"
ln -s /dev/zero "$work/ZERO.COM"
# Disks whose CD list is a FIFO, or a link to an endless device.
mkdir -p "$work/fifo-c/NCD" "$work/zero-c/NCD"
mkfifo "$work/fifo-c/NCD/TORVI.INI"
ln -s /dev/zero "$work/zero-c/NCD/TORVI.INI"
machine=(--disk "C=$work/c" --set 'NCD=C:\NCD' --velmar E)
# The drive answers every request for the disc's information with an error;
# a tick passes with each call, so that the run reaches its limit soon.
failing=(--cd "E=$work/cd" --answers info=12 --clock-per-interrupt 65536)
long_tail=$(printf 'x%.0s' $(seq 1 121))

# row NAME STATUS STDERR-TEXT EXECUTABLE ARGUMENTS...: the exit status and a
# line of standard error that contains STDERR-TEXT. The rows run side by
# side (the emulated ones take seconds), each with files of its own; the
# verdicts are read in their order at the end.
rows=0
row() {
    rows=$((rows + 1))
    check_row "$rows" "$@" &
}
check_row() {
    local n=$1 name=$2 status=$3 text=$4; shift 4
    "$@" >"$work/out.$n" 2>"$work/err.$n" </dev/null
    local got=$?
    if [ "$got" = "$status" ] && grep -qF -- "$text" "$work/err.$n"; then
        echo "ok   $name" >"$work/verdict.$n"
    else
        { echo "FAIL $name: exit status $got, expected $status with: $text"; head -3 "$work/err.$n"; } >"$work/verdict.$n"
    fi
}
limit="the simulated PC stopped the program: the run has lasted 10920 ticks (600 seconds) of simulated time without ending"

row "--com of a folder" 66 "torvi: --com $work: Is a directory" "$torvi" --com "$work"
row "--com of a file too long" 66 "lidra: --com $work/LONG.COM: longer than 65278 bytes" "$lidra" --com "$work/LONG.COM"
# What is no regular file is not read: a FIFO would wait for a writer, a
# device never end.
not_regular="not a regular file (a FIFO or a device)"
row "--com of an endless device" 66 "torvi: --com /dev/zero: $not_regular" "$torvi" --com /dev/zero
row "--com of a FIFO" 66 "torvi: --com $work/FIFO.COM: $not_regular" "$torvi" --com "$work/FIFO.COM"
row "--com linked to /dev/zero" 66 "lidra: --com $work/ZERO.COM: $not_regular" "$lidra" --com "$work/ZERO.COM"
for disk in fifo zero; do
    cd_list=(--disk "C=$work/$disk-c" --set 'NCD=C:\NCD' --velmar E --cd "E=$work/cd")
    stopped="the simulated PC stopped the program: DOS: the host file $work/$disk-c/NCD/TORVI.INI behind the name opened: $not_regular"
    row "a CD list that is a $disk file" 70 "$stopped" "$torvi" "${cd_list[@]}"
    row "a CD list that is a $disk file, --com" 70 "$stopped" "$torvi" "${cd_list[@]}" --com "$dos_build/TORVI.COM"
done
row "a screen dump into a FIFO that nobody reads" 74 "torvi: cannot write $work/fifo: a FIFO that nobody reads" \
    "$torvi" "${machine[@]}" --screen-dump "$work/fifo" -- /?
row "a picture into a FIFO that nobody reads" 74 "lidra: cannot write $work/fifo: a FIFO that nobody reads" \
    "$lidra" --screen-png "$work/fifo" -- /?
# Values that name nothing, and what no machine is: refused before the run.
row "--com without a name" 64 "torvi: --com needs a file name" "$torvi" --com ''
row "two --com" 64 "torvi: --com is given twice: A.COM and B.COM" "$torvi" --com A.COM --com B.COM
row "--screen-dump without a name" 64 "torvi: --screen-dump needs a file name" "$torvi" --screen-dump ''
row "an empty --set" 64 "torvi: --set takes NAME=VALUE, not " "$torvi" --set ''
row "a --set without =" 64 "torvi: --set takes NAME=VALUE, not NCD" "$torvi" --set NCD
row "an empty --break-on" 64 "lidra: --break-on needs a text to wait for" "$lidra" --break-on ''
row "no keys after --keys-at's colon" 64 "torvi: --keys-at: no keys after the colon: 40:" "$torvi" --keys-at 40:
row "a clock option of 0" 64 "torvi: --clock-per-poll takes a number of timer clocks from 1 to 4294967295, not 0" \
    "$torvi" --clock-per-poll 0
row "a VGA with 43 rows" 64 "torvi: the VGA has no text mode with 43 rows" "$torvi" --adapter vga --rows 43
row "an MDA in mode 3" 64 "lidra: the MDA has no mode 03h" "$lidra" --adapter mda --mode 3
row "an environment over 32 KiB" 64 "torvi: the environment block (the --set entries and the program's name) is" \
    "$torvi" --set "A=$(head -c 32768 /dev/zero | tr '\0' x)"
# The host build starts as the real binary does: without a 64 KiB block
# it says so and ends with 8; a block that holds no program at all is not
# loaded.
row "32 KiB of memory" 8 "exit code 8" "$torvi" "${machine[@]}" --memory-top 1800
row "32 KiB of memory, LIDRA" 8 "exit code 8" "$lidra" --memory-top 1800
row "a block of 256 bytes" 70 "torvi: the simulated PC stopped the program: DOS cannot load the program into a block of 256 bytes" \
    "$torvi" --memory-top 1010
row "--com of a missing file" 66 "torvi: --com $work/NO.COM: No such file or directory" "$torvi" --com "$work/NO.COM"
row "--disk of a missing folder" 66 "torvi: --disk C=$work/none: No such file or directory" "$torvi" --disk "C=$work/none"
row "a drive letter twice" 64 "torvi: drive C: is given twice" "$torvi" "${machine[@]}" --disk "C=$work/cd"
row "a tail longer than DOS passes" 64 "is 127 characters long; DOS passes at most 126" \
    "$torvi" "${machine[@]}" -- "$long_tail" /OFF
row "a target longer than the field" 64 "--velmar-target takes at most 64 characters" \
    "$torvi" "${machine[@]}" --velmar-target "C:\\$(printf 'T%.0s' $(seq 1 62))"
# --velmar loads the DOS build's VELMAR.COM: without one it says where it
# looked; a VELMAR that refuses to stay (no drive E:) stops the run.
row "--velmar without the DOS build" 66 "torvi: --velmar loads the DOS build's VELMAR.COM: $work/none/VELMAR.COM: No such file or directory" \
    env DOS_BUILD_DIR="$work/none" "$torvi" "${machine[@]}" -- /?
row "--velmar-com of a folder" 66 "VELMAR.COM: $work/c: Is a directory" "$torvi" "${machine[@]}" --velmar-com "$work/c" -- /?
row "--velmar for a drive that DOS does not have" 70 \
    'torvi: the simulated PC stopped the program: C:\VELMAR.COM E: left no redirector resident (exit code 1)' \
    "$torvi" "${machine[@]}" -- /?
row "an unknown option" 64 "torvi: unknown option --bogus" "$torvi" --bogus
row "an unknown option with a value" 64 "lidra: unknown option --bogus" "$lidra" --bogus x
row "a forgotten --" 64 "torvi: /OFF is not an option: the program's command tail follows --, as in -- /OFF" \
    "$torvi" "${machine[@]}" /OFF
row "usage after a refusal" 64 "usage: torvi [machine options] [-- command tail]" "$torvi" /OFF
row "a pointer to --help after a refusal" 64 "try 'lidra --help' for the options" "$lidra" --door ajar

# A refusal is short: the reason, the usage line and the pointer to --help,
# not the whole list of options, and nothing on standard output.
"$torvi" --bogus >"$work/out" 2>"$work/err"
if [ "$(wc -l <"$work/err")" = 3 ] && [ ! -s "$work/out" ] && ! grep -q -- '--disk' "$work/err"; then
    echo "ok   a refusal in three lines"; passes=$((passes + 1))
else
    echo "FAIL a refusal in three lines:"; cat "$work/err"; failures=$((failures + 1))
fi
row "a screen dump on a full disk" 74 "torvi: cannot write /dev/full: No space left on device" \
    "$torvi" "${machine[@]}" --cd "E=$work/cd" --screen-dump /dev/full -- /?
row "the program's result before the write error" 74 "exit code 0" \
    "$torvi" "${machine[@]}" --cd "E=$work/cd" --screen-dump /dev/full -- /?
row "the screen on a full disk" 74 "torvi: cannot write the screen: No space left on device" \
    bash -c '"$@" >/dev/full' - "$torvi" "${machine[@]}" --cd "E=$work/cd" -- /?
row "a picture on a full disk" 74 "lidra: cannot write /dev/full: No space left on device" \
    "$lidra" --screen-png /dev/full
row "a picture without a name" 64 "torvi: --screen-png needs a file name" "$torvi" --screen-png ''
# The console font is looked for before the run: no program runs, no exit code.
row "a picture without its font" 72 \
    "torvi: --screen-png needs the PC's console font (Debian's console-data; scripts/setup.sh host): $work/none.psf: No such file or directory" \
    env TORVI_SCREEN_FONT="$work/none.psf" "$torvi" "${machine[@]}" --screen-png "$work/p.png" -- /?
row "a picture with a file that is no font" 72 "lidra: --screen-png needs the PC's console font (Debian's console-data; scripts/setup.sh host): $work/LOOP.COM: not a PSF console font" \
    env TORVI_SCREEN_FONT="$work/LOOP.COM" "$lidra" --screen-png "$work/p.png"
row "a target with control characters" 0 'target: C:\A\x01\x1BB\x7F' \
    "$torvi" "${machine[@]}" --cd "E=$work/cd" --velmar-target "$(printf 'C:\\A\001\033B\177')" -- /?
row "an endless loop in a --com program" 70 "$limit" "$torvi" --com "$work/LOOP.COM"
row "a drive that keeps answering an error" 70 "$limit" "$torvi" "${machine[@]}" "${failing[@]}"
row "a drive that keeps answering an error, --com" 70 "$limit" \
    "$torvi" "${machine[@]}" "${failing[@]}" --com "$dos_build/TORVI.COM"
# With a clock of one per act the time limit lies billions of acts away:
# the count of interrupts ends the run.
calls="the simulated PC stopped the program: the run has issued 262144 interrupts in"
fastest=(--clock-per-interrupt 1 --clock-per-poll 1 --clock-per-port 1)
row "a drive that keeps answering an error, one clock an act" 70 "$calls" \
    "$torvi" "${machine[@]}" --cd "E=$work/cd" --answers info=12 "${fastest[@]}"
row "a drive that keeps answering an error, one clock an act, --com" 70 "$calls" \
    "$torvi" "${machine[@]}" --cd "E=$work/cd" --answers info=12 "${fastest[@]}" --com "$dos_build/TORVI.COM"

# The control characters reach standard error escaped, nothing raw.
"$torvi" "${machine[@]}" --cd "E=$work/cd" --velmar-target "$(printf 'C:\\A\001\033B')" -- /? >/dev/null 2>"$work/err"
if LC_ALL=C grep -q $'[\001\033]' "$work/err"; then
    echo "FAIL raw control characters on standard error"; failures=$((failures + 1))
else
    echo "ok   no raw control characters"; passes=$((passes + 1))
fi

wait
for n in $(seq 1 "$rows"); do
    cat "$work/verdict.$n" 2>/dev/null || echo "FAIL row $n left no verdict"
    if grep -q '^ok ' "$work/verdict.$n" 2>/dev/null; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
    fi
done
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
