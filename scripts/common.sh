#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what the build needs (Debian/Ubuntu, as root or with
# sudo; skipped when everything is already there) and builds into ./build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# qt6-tools-dev and qt6-l10n-tools compile the English translation; qt6-translations-l10n has Qt's own Chinese
# texts (standard buttons, the command-line parser's headings).
PACKAGES=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libqt6sql6-sqlite
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
          libgl-dev libopenexr-dev libpng-dev libjpeg-dev libtiff-dev
          ffmpeg fonts-noto-cjk clang-format xvfb xauth)
# The farm tests run against a real single-node Slurm cluster; the Nuke menu command is Python.
# The package check builds and checks the Debian package (cpack, dpkg-shlibdeps, lintian).
TEST_PACKAGES=(slurm-wlm munge python3
               lintian desktop-file-utils appstream xdg-utils shared-mime-info dpkg-dev file)

# The Windows files are cross-built with MinGW-w64 and tested under Wine (scripts/test_windows.sh).
WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64-posix wine64)
TEST_PACKAGES+=("${WINDOWS_TEST_PACKAGES[@]}")

# install_packages [EXTRA...]: the build's packages and the extra ones.
install_packages() {
    command -v dpkg >/dev/null 2>&1 || return 0
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# build [ON]: with ON, warnings are errors; without it the build keeps whatever the build
# folder was configured with, so running the program after the tests rebuilds nothing.
build() {
    local flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ "${1:-}" = "ON" ] && flags+=(-DMORVANE_WERROR=ON)
    cmake -S "$ROOT" -B "$BUILD_DIR" "${flags[@]}" >/dev/null
    cmake --build "$BUILD_DIR" --parallel "$(nproc 2>/dev/null || echo 2)"
}
