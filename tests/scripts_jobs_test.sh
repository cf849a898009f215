#!/usr/bin/env bash
# JOBS, how many jobs the scripts run at once: a number from 1 on, by
# default (unset or empty) one for each core; anything else refused
# before any work.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
failures=0
# jobs_of VALUE|unset: what the scripts' `jobs` becomes, or the refusal.
jobs_of() {
    if [ "$1" = unset ]; then
        env -u JOBS bash -c 'source "$1"; echo "$jobs"' check "$top/scripts/jobs.sh" 2>&1
    else
        JOBS=$1 bash -c 'source "$1"; echo "$jobs"' check "$top/scripts/jobs.sh" 2>&1
    fi
    echo "status $?"
}
while IFS='|' read -r value expected; do
    got=$(jobs_of "$value" | tr '\n' ' ')
    if [ "$got" = "$expected " ]; then
        echo "ok   JOBS=$value"
    else
        echo "FAIL JOBS=$value: got '$got', expected '$expected '"
        failures=$((failures + 1))
    fi
done <<TABLE
unset|$(nproc) status 0
1|1 status 0
12|12 status 0
0|check: JOBS takes a number of jobs from 1 on, not '0' status 64
-2|check: JOBS takes a number of jobs from 1 on, not '-2' status 64
all|check: JOBS takes a number of jobs from 1 on, not 'all' status 64
|$(nproc) status 0
TABLE
# The scripts that run jobs side by side take it from there.
for script in test.sh fuzz.sh dos-build.sh dos-test.sh run-sample.sh; do
    if grep -q 'source "$top/scripts/jobs.sh"' "$top/scripts/$script" && ! grep -q 'nproc' "$top/scripts/$script"; then
        echo "ok   $script takes JOBS"
    else
        echo "FAIL $script does not take JOBS"; failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
