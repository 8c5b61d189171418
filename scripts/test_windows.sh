#!/usr/bin/env bash
# Cross-builds the Windows files of src/core/platform/win and their tests (tests/win) with
# MinGW-w64 and runs the tests under Wine in a throw-away prefix, without a display. The README's
# test command runs it; alone: scripts/test_windows.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Debian keeps wine64 and wineserver out of PATH when its wine package is not installed.
wine_tool() {
    command -v "$1" 2>/dev/null || echo "/usr/lib/wine/$1"
}

# The prefix and its server, for the clean-up on exit (a function's locals are gone by then).
WINDOWS_PREFIX=""
WINDOWS_SERVER=""

# Ends every Wine process of the prefix and removes it.
remove_wine_prefix() {
    [ -n "$WINDOWS_PREFIX" ] || return 0
    WINEPREFIX="$WINDOWS_PREFIX" "$WINDOWS_SERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINDOWS_PREFIX"
    WINDOWS_PREFIX=""
}

run_windows_tests() {
    local wine build
    wine="$(wine_tool wine64)"
    WINDOWS_SERVER="$(wine_tool wineserver)"
    build="$BUILD_DIR/windows"
    if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || [ ! -x "$wine" ]; then
        echo "No MinGW-w64 or Wine (g++-mingw-w64-x86-64-posix, wine64): the Windows files'" \
            "tests are skipped." >&2
        return 0
    fi
    echo "Windows files: cross-building src/core/platform/win and tests/win with MinGW-w64"
    cmake -S "$ROOT/tests/win" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/tests/win/mingw-w64.cmake" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
    cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"

    # However the tests end: no Wine process left running, no prefix left behind.
    trap remove_wine_prefix EXIT
    WINDOWS_PREFIX="$(mktemp -d /tmp/morvane-wine-XXXXXX)"
    unset DISPLAY WAYLAND_DISPLAY
    export WINEPREFIX="$WINDOWS_PREFIX" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    echo "Windows files: running their tests under $("$wine" --version) in $WINEPREFIX"
    # The server stays up between the tests, and the prefix's services start here, away from
    # the output that CTest reads (a service holding it open would keep CTest waiting).
    "$WINDOWS_SERVER" -p >/dev/null 2>&1 </dev/null
    "$wine" wineboot -i >/dev/null 2>&1 </dev/null
    local status=0
    ctest --test-dir "$build" --output-on-failure --timeout 120 || status=$?
    # What Wine cannot show, each test says on a line of its own.
    grep -h '^SKIP: ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u || true
    remove_wine_prefix
    return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    install_packages "${WINDOWS_TEST_PACKAGES[@]}"
    run_windows_tests
fi
