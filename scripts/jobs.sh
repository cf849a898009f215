# Sourced by the scripts: `jobs`, how many builds, tests or fuzz targets
# run at once. JOBS in the environment asks for that many (default: one
# for each core).
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): JOBS takes a number of jobs from 1 on, not '$jobs'" >&2
    exit 64
fi
