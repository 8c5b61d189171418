#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds with warnings as errors and runs
# every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${TEST_PACKAGES[@]}"

cd "$ROOT"
unformatted=()
while IFS= read -r f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -o -name '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not clang-formatted: ${unformatted[*]}" >&2
    exit 1
fi

# The Windows platform files: cross-built with MinGW-w64, their tests run under Wine.
test_windows_files() {
    bash "$ROOT/scripts/test_windows.sh"
}
test_windows_files

build ON

# A single-node Slurm cluster for the farm tests, stopped again however the tests end. Without
# root (the daemons run as root) or without Slurm, the farm tests that need it are skipped.
cluster_dir="$(mktemp -d /tmp/morvane-slurm-XXXXXX)"
if [ "$(id -u)" -eq 0 ] && command -v slurmctld >/dev/null 2>&1; then
    trap 'bash "$ROOT/scripts/slurm_cluster.sh" stop "$cluster_dir"; rm -rf "$cluster_dir"' EXIT
    eval "$(bash "$ROOT/scripts/slurm_cluster.sh" start "$cluster_dir")"
else
    echo "No Slurm cluster for the farm tests (needs root and slurm-wlm): they are skipped." >&2
fi

cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" "$@"
