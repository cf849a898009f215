#!/usr/bin/env bash
# Installs the Debian packages that the builds and the tests need, by set:
#   host  the host build and its tests (cmake, ninja, g++, GoogleTest, unicorn,
#         zlib and the console font that pictures of the screen need)
#   dos   the DOS build, the package and the DOSBox runs (dos-packages.txt)
#   fuzz  the fuzz targets' tool chain, clang and its sanitizer run time
#         (fuzz-packages.txt, about 230 MB)
#   scripts/setup.sh [SET...]     (no set: all of them)
# It says in one line what it installs; apt-get's and dpkg's own output is
# shown only when the installation fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(host dos fuzz)
packages=()
add_list() {
    while read -r package; do
        [ -n "$package" ] && packages+=("$package")
    done <"$here/$1"
}
for set in "${sets[@]}"; do
    case "$set" in
        host) packages+=(cmake ninja-build g++ libgtest-dev libunicorn-dev zlib1g-dev console-data) ;;
        dos) add_list dos-packages.txt ;;
        fuzz) add_list fuzz-packages.txt ;;
        *) echo "setup.sh: unknown set '$set' (host, dos, fuzz)" >&2; exit 2 ;;
    esac
done
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o Dpkg::Use-Pty=0 "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup.sh: the installation failed" >&2
    exit 1
fi
